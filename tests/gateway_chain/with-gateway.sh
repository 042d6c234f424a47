#!/usr/bin/env bash
# Runs a command beside a real SMS gateway and HTTP proxy on loopback, started here and stopped
# afterwards:
#   bearerbox + smsbox (sendsms) with the fake SMSC fakesmsc, which prints every message it
#   receives; tinyproxy with Basic authorization in front of it; stunnel as smsbox's TLS front,
#   with certificates made here by openssl.
#   tests/gateway_chain/with-gateway.sh COMMAND...
# The command finds them through the environment:
#   GATEWAY_SENDSMS_URL   smsbox's send address (http://127.0.0.1:PORT/cgi-bin/sendsms)
#   GATEWAY_HTTPS_URL     the same over https, https://localhost:PORT/cgi-bin/sendsms, with a
#                         certificate for localhost signed by the test CA
#   GATEWAY_HTTPS_OTHER_NAME_URL, GATEWAY_HTTPS_EXPIRED_URL, GATEWAY_HTTPS_UNTRUSTED_URL
#                         the same with a certificate for another name, an expired one, and
#                         one signed by another CA
#   GATEWAY_CA_PEM, GATEWAY_CA_DER   the test CA's certificate, PEM and DER
#   GATEWAY_HTTPS_FORGED_ROOT_URL     a certificate for localhost from a forged test CA (the
#                         CA's name and serial number on another key), sent with that root
#   GATEWAY_HTTPS_FORGED_SELF_URL     one self-signed certificate for localhost with the test
#                         CA's name and serial number
#   GATEWAY_HTTPS_OWN_CHAIN_URL       certificate, intermediate and root of a CA of its own
#   GATEWAY_CA_BUNDLE_PEM another CA's certificate, then the test CA's, in one PEM file
#   GATEWAY_OWN_BUNDLE_PEM            the own chain's intermediate and root in one PEM file
#   GATEWAY_PROXY         tinyproxy, "localhost:PORT"; user GATEWAY_PROXY_USER, password
#                         GATEWAY_PROXY_PASSWORD
#   GATEWAY_PEER_PORT     a port where the command may run a gateway of its own (plain HTTP)
#   GATEWAY_PEER_TLS_PORT, GATEWAY_PEER_UNTRUSTED_TLS_PORT   stunnel in front of that gateway,
#                         with the certificate for localhost from the test CA, and from the
#                         other CA
#   GATEWAY_DOWN_URL      a send address where nothing listens
#   GATEWAY_HUNG_URL      a send address that takes connections and never answers
#   GATEWAY_ACCOUNT_USER, GATEWAY_ACCOUNT_PIN   the sendsms user (own number and PIN)
#   GATEWAY_RECEIVED      the fake SMSC's output: one line per message part it received
#   GATEWAY_LOGS          the folder that holds every log of the gateway and the proxy
# Everything lives in a scratch folder that goes afterwards (set GATEWAY_KEEP=1 to keep it).
# Nothing started here writes to the caller's output, and nothing outlives the command.
set -uo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/gateway-chain.XXXXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [ "${GATEWAY_KEEP:-0}" = 1 ] && echo "gateway files kept in $scratch" >&2 || rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "with-gateway: $*" >&2
    for f in "$scratch"/logs/*; do
        [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Distinct loopback ports that nothing listens on now.
taken=" "
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        [[ $taken == *" $port "* ]] && continue
        listening "$port" && continue
        taken+="$port "
        echo "$port"
        return
    done
}

# Starts a program in the background, quietly, and remembers it for the clean-up.
start() {
    "$@" </dev/null >>"$scratch/logs/$(basename "$1").out" 2>&1 &
    pids+=($!)
}

wait_for_port() {
    local port=$1 pid=$2 what=$3
    for _ in $(seq 200); do
        listening "$port" && return 0
        kill -0 "$pid" 2>/dev/null || fail "$what ended before it listened on $port"
        sleep 0.05
    done
    fail "$what does not listen on $port"
}

mkdir -p "$scratch/logs"
admin_port=$(free_port)
smsbox_port=$(free_port)
smsc_port=$(free_port)
sendsms_port=$(free_port)
proxy_port=$(free_port)
down_port=$(free_port)
hung_port=$(free_port)
tls_port=$(free_port)
tls_other_name_port=$(free_port)
tls_expired_port=$(free_port)
tls_untrusted_port=$(free_port)
tls_forged_root_port=$(free_port)
tls_forged_self_port=$(free_port)
tls_own_chain_port=$(free_port)
peer_port=$(free_port)
tls_peer_port=$(free_port)
tls_peer_untrusted_port=$(free_port)

account_user=40700000001
account_pin=7391
proxy_user=smsdesk
proxy_password=Px-5417

# Debug level everywhere: the logs then hold every request line (a PIN in a URL would show).
cat >"$scratch/kannel.conf" <<CONF
group = core
admin-port = $admin_port
admin-interface = 127.0.0.1
admin-password = admin-$RANDOM
smsbox-port = $smsbox_port
smsbox-interface = 127.0.0.1
box-allow-ip = 127.0.0.1
log-file = "$scratch/logs/bearerbox.log"
log-level = 0
access-log = "$scratch/logs/bearerbox-access.log"

group = smsc
smsc = fake
smsc-id = fake
host = 127.0.0.1
port = $smsc_port
connect-allow-ip = 127.0.0.1

group = smsbox
bearerbox-host = 127.0.0.1
bearerbox-port = $smsbox_port
sendsms-port = $sendsms_port
sendsms-interface = 127.0.0.1
log-file = "$scratch/logs/smsbox.log"
log-level = 0
access-log = "$scratch/logs/smsbox-access.log"

# The account as providers often set it up: the gateway's defaults of one SMS per request,
# no splitting (a longer text is cut, and still "Accepted"). The library splits a long text
# itself, so that every part arrives whole.
group = sendsms-user
username = $account_user
password = $account_pin

group = sms-service
keyword = default
text = "no service"
CONF

cat >"$scratch/tinyproxy.conf" <<CONF
Port $proxy_port
Listen 127.0.0.1
Timeout 60
LogFile "$scratch/logs/tinyproxy.log"
LogLevel Info
MaxClients 20
Allow 127.0.0.1
BasicAuth $proxy_user $proxy_password
DisableViaHeader Yes
CONF

# A second proxy, stopped as soon as it listens: the system still completes connections to
# it, but nothing ever answers. A hung gateway.
cat >"$scratch/hung.conf" <<CONF
Port $hung_port
Listen 127.0.0.1
LogFile "$scratch/logs/hung.log"
CONF

# Certificates: a test CA and a server key; certificates for localhost, for another name, an
# expired one for localhost (openssl ca, which can date a certificate in the past), and one for
# localhost signed by a second CA that nobody trusts.
certs=$scratch/certs
mkdir -p "$certs"
(
    set -e
    cd "$certs"
    for ca in ca other-ca; do
        openssl req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.pem -days 3 \
            -subj "/CN=smsdesk test $ca" -addext basicConstraints=critical,CA:TRUE \
            -addext keyUsage=critical,keyCertSign,cRLSign
    done
    openssl x509 -in ca.pem -outform DER -out ca.der
    openssl genrsa -out server.key 2048
    server() { # NAME CA HOST
        printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" >$1.ext
        openssl req -new -key server.key -subj "/CN=$3" -out $1.csr
        openssl x509 -req -in $1.csr -CA $2.pem -CAkey $2.key -CAcreateserial -days 3 \
            -extfile $1.ext -out $1.pem
    }
    server localhost ca localhost
    server other-name ca gateway.example.invalid
    server untrusted other-ca localhost
    printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >expired.ext
    openssl req -new -key server.key -subj /CN=localhost -out expired.csr
    : >index.txt
    echo 01 >serial
    cat >ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
[anything]
commonName = supplied
CNF
    openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -notext \
        -startdate 20200101000000Z -enddate 20200102000000Z -extfile expired.ext -out expired.pem

    # Forgeries of the test CA: its name and serial number are in every certificate it
    # signed; the key is the forger's own.
    serial=$(openssl x509 -in ca.pem -noout -serial | cut -d= -f2)
    openssl req -x509 -newkey rsa:2048 -nodes -keyout forged-ca.key -out forged-ca.pem -days 3 \
        -subj "/CN=smsdesk test ca" -set_serial "0x$serial" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
    server forged-leaf forged-ca localhost
    cat forged-leaf.pem forged-ca.pem >forged-root.pem
    openssl req -x509 -key server.key -out forged-self.pem -days 3 -subj "/CN=smsdesk test ca" \
        -set_serial "0x$serial" -addext subjectAltName=DNS:localhost \
        -addext basicConstraints=critical,CA:TRUE -addext extendedKeyUsage=serverAuth \
        -addext keyUsage=critical,keyCertSign,digitalSignature,keyEncipherment

    # A CA of its own with an intermediate; the server sends the whole chain.
    openssl req -x509 -newkey rsa:2048 -nodes -keyout own-root.key -out own-root.pem -days 3 \
        -subj "/CN=smsdesk test own root" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign
    printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' >ca.ext
    openssl req -new -newkey rsa:2048 -nodes -keyout own-intermediate.key \
        -subj "/CN=smsdesk test own intermediate" -out own-intermediate.csr
    openssl x509 -req -in own-intermediate.csr -CA own-root.pem -CAkey own-root.key \
        -CAcreateserial -days 3 -extfile ca.ext -out own-intermediate.pem
    server own-leaf own-intermediate localhost
    cat own-leaf.pem own-intermediate.pem own-root.pem >own-chain.pem
    cat own-intermediate.pem own-root.pem >own-bundle.pem
    cat other-ca.pem ca.pem >ca-bundle.pem
) >"$scratch/logs/openssl.out" 2>&1 || fail "openssl could not make the test certificates"

# stunnel logs connections and handshakes, never the data that it carries.
{
    echo "foreground = yes"
    echo "pid ="
    echo "debug = info"
    echo "output = $scratch/logs/stunnel.log"
    for service in localhost:$tls_port other-name:$tls_other_name_port \
                   expired:$tls_expired_port untrusted:$tls_untrusted_port \
                   forged-root:$tls_forged_root_port forged-self:$tls_forged_self_port \
                   own-chain:$tls_own_chain_port; do
        echo "[${service%%:*}]"
        echo "accept = 127.0.0.1:${service##*:}"
        echo "connect = 127.0.0.1:$sendsms_port"
        echo "cert = $certs/${service%%:*}.pem"
        echo "key = $certs/server.key"
    done
    # In front of the command's own gateway (nothing listens there but while a test runs it).
    for service in localhost:$tls_peer_port untrusted:$tls_peer_untrusted_port; do
        echo "[peer-${service%%:*}]"
        echo "accept = 127.0.0.1:${service##*:}"
        echo "connect = 127.0.0.1:$peer_port"
        echo "cert = $certs/${service%%:*}.pem"
        echo "key = $certs/server.key"
    done
} >"$scratch/stunnel.conf"

fakesmsc=/usr/lib/kannel/test/fakesmsc
start /usr/sbin/bearerbox "$scratch/kannel.conf"
bearerbox=${pids[-1]}
wait_for_port "$smsc_port" "$bearerbox" bearerbox
wait_for_port "$smsbox_port" "$bearerbox" bearerbox
# fakesmsc sends nothing (-m 0) but needs a message to know its format.
start "$fakesmsc" -H 127.0.0.1 -r "$smsc_port" -m 0 "1 2 text unused"
start /usr/sbin/smsbox "$scratch/kannel.conf"
wait_for_port "$sendsms_port" "${pids[-1]}" smsbox
start /usr/bin/stunnel4 "$scratch/stunnel.conf"
wait_for_port "$tls_own_chain_port" "${pids[-1]}" stunnel
start /usr/bin/tinyproxy -d -c "$scratch/tinyproxy.conf"
wait_for_port "$proxy_port" "${pids[-1]}" tinyproxy
start /usr/bin/tinyproxy -d -c "$scratch/hung.conf"
wait_for_port "$hung_port" "${pids[-1]}" "hung proxy"
kill -STOP "${pids[-1]}"

# The gateway is ready once bearerbox reports the fake SMSC online.
for _ in $(seq 200); do
    status=$(curl -s --noproxy '*' "http://127.0.0.1:$admin_port/status.txt" 2>/dev/null)
    [[ $status == *"fake"*"online"* ]] && break
    sleep 0.05
done
[[ ${status:-} == *"online"* ]] || fail "the fake SMSC did not come online"

export GATEWAY_SENDSMS_URL="http://127.0.0.1:$sendsms_port/cgi-bin/sendsms"
export GATEWAY_HTTPS_URL="https://localhost:$tls_port/cgi-bin/sendsms"
export GATEWAY_HTTPS_OTHER_NAME_URL="https://localhost:$tls_other_name_port/cgi-bin/sendsms"
export GATEWAY_HTTPS_EXPIRED_URL="https://localhost:$tls_expired_port/cgi-bin/sendsms"
export GATEWAY_HTTPS_UNTRUSTED_URL="https://localhost:$tls_untrusted_port/cgi-bin/sendsms"
export GATEWAY_CA_PEM="$certs/ca.pem" GATEWAY_CA_DER="$certs/ca.der"
export GATEWAY_HTTPS_FORGED_ROOT_URL="https://localhost:$tls_forged_root_port/cgi-bin/sendsms"
export GATEWAY_HTTPS_FORGED_SELF_URL="https://localhost:$tls_forged_self_port/cgi-bin/sendsms"
export GATEWAY_HTTPS_OWN_CHAIN_URL="https://localhost:$tls_own_chain_port/cgi-bin/sendsms"
export GATEWAY_CA_BUNDLE_PEM="$certs/ca-bundle.pem" GATEWAY_OWN_BUNDLE_PEM="$certs/own-bundle.pem"
# By name: the tests' own requests go through Wine's WinHTTP, which sends a bare path instead of the whole address to a proxy whose
# host name is the same as the gateway's (127.0.0.1 for both), and the proxy then refuses it.
export GATEWAY_PROXY="localhost:$proxy_port"
export GATEWAY_PROXY_USER=$proxy_user GATEWAY_PROXY_PASSWORD=$proxy_password
export GATEWAY_PEER_PORT=$peer_port GATEWAY_PEER_TLS_PORT=$tls_peer_port
export GATEWAY_PEER_UNTRUSTED_TLS_PORT=$tls_peer_untrusted_port
export GATEWAY_DOWN_URL="http://127.0.0.1:$down_port/cgi-bin/sendsms"
export GATEWAY_HUNG_URL="http://127.0.0.1:$hung_port/cgi-bin/sendsms"
export GATEWAY_ACCOUNT_USER=$account_user GATEWAY_ACCOUNT_PIN=$account_pin
export GATEWAY_RECEIVED="$scratch/logs/fakesmsc.out"
export GATEWAY_LOGS="$scratch/logs"
# Whatever proxy the caller's environment names is not ours.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

"$@"
