#!/usr/bin/env bash
# Runs a command beside a real SMS gateway and HTTP proxy on loopback, started here and stopped
# afterwards:
#   bearerbox + smsbox (sendsms) with the fake SMSC fakesmsc, which prints every message it
#   receives; tinyproxy with Basic authorization in front of it; stunnel as smsbox's TLS front,
#   with certificates made here by openssl; the test SMSC tests/gateway_chain/smsc/smsc.js
#   (SMPP over TCP and over TLS, its scenarios picked by the bind's system_type: see there).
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
#   GATEWAY_CERTS         the folder of all these certificates (own-intermediate.pem...)
#   GATEWAY_TLS_PORTS     further TLS fronts of smsbox, "FILE=PORT ...", each showing the
#                         certificate file FILE.pem of GATEWAY_CERTS: the host name check's
#                         (name-*, on 127.0.0.1; name-*@::1 on ::1) and chains of their own
#                         (forged-intermediate-chain, not-signed-leaf-chain,
#                         issued-by-leaf-chain, client-only, own-client-chain) and
#                         certificates of CAs with name constraints (constrained-localhost and
#                         constrained-allowed, for gw.allowed.test, from constrained-ca.pem,
#                         which allows names under allowed.test only; excluded-localhost from
#                         excluding-ca.pem, which allows any name but localhost)
#   GATEWAY_PROXY         tinyproxy, "localhost:PORT"; user GATEWAY_PROXY_USER, password
#                         GATEWAY_PROXY_PASSWORD; it tunnels (CONNECT) to any port, so to the
#                         test SMSC's too
#   GATEWAY_SMPP_URL      the test SMSC, smpp://127.0.0.1:PORT
#   GATEWAY_SMPPS_URL     the same over TLS, smpps://localhost:PORT, with the certificate for
#                         localhost from the test CA
#   GATEWAY_SMPP_SYSTEM_ID, GATEWAY_SMPP_PASSWORD   the test SMSC's account
#   GATEWAY_SMPP_LOG      the test SMSC's log: one JSON line per PDU that it received or sent
#   GATEWAY_SMPP_CONTROL  the test SMSC's control port, http://127.0.0.1:PORT: a POST there
#                         asks for delivery receipts and replies (see smsc.js); replies go to
#                         the account's number, GATEWAY_ACCOUNT_USER
#   GATEWAY_SMPP_REFUSING_PROXY   tinyproxy, "localhost:PORT", no authorization, that refuses
#                         CONNECT to any port but 443 (403), as office proxies do
#   GATEWAY_PEER_PORT     a port where the command may run a gateway of its own (plain HTTP)
#   GATEWAY_PEER_TLS_PORT, GATEWAY_PEER_UNTRUSTED_TLS_PORT   stunnel in front of that gateway,
#                         with the certificate for localhost from the test CA, and from the
#                         other CA; when the gateway ends a connection (a FIN or a reset),
#                         stunnel sends close_notify and its FIN at once
#   GATEWAY_CLOSING_PORT, GATEWAY_CLOSING_TLS_PORT   a gateway that keeps its connections and
#                         closes them after an answer as the request's path asks
#                         (closing_gateway.py), over http, and over https with the
#                         certificate for localhost from the test CA; it writes every request
#                         it takes to GATEWAY_CLOSING_LOG
#   GATEWAY_DOWN_URL      a send address where nothing listens
#   GATEWAY_HUNG_URL      a send address that takes connections and never answers
#   GATEWAY_ACCOUNT_USER, GATEWAY_ACCOUNT_PIN   the sendsms user (own number and PIN)
#   GATEWAY_RECEIVED      the fake SMSC's output: one line per message part it received
#   GATEWAY_LOGS          the folder that holds every log of the gateway and the proxy
# Everything lives in a scratch folder that goes afterwards (set GATEWAY_KEEP=1 to keep it).
# Nothing started here writes to the caller's output, and nothing outlives the command.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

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
    release_ports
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

listening() { (exec 3<>"/dev/tcp/${2:-127.0.0.1}/$1") 2>/dev/null; } # PORT [ADDRESS]

# The services' ports. Below the range that the system hands to outgoing connections (any
# connection to anywhere may take a port of that range between our check and the service's
# bind), and each one claimed, under a lock, in a folder that every run on this machine shares:
# runs side by side (ctest -j, another checkout) never pick the same port. A claim whose run
# has ended (killed, so no clean-up) is taken over.
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range
port_low=10000 port_high=$((ephemeral_low - 1))
claims=${TMPDIR:-/tmp}/smsdesk-port-claims
ours=()
claim_ports() { # VARIABLE...
    local name port owner lock tries
    (( port_high - port_low >= 1000 )) ||
        fail "outgoing connections take ports from $ephemeral_low up: no room below for ours"
    mkdir -p "$claims" && chmod 1777 "$claims" 2>/dev/null
    exec {lock}>>"$claims/lock" && flock "$lock" || fail "cannot lock $claims"
    for name; do
        for tries in $(seq 1000) none; do
            [ "$tries" = none ] && fail "no free port in $port_low-$port_high"
            port=$((port_low + RANDOM % (port_high - port_low + 1)))
            if [ -e "$claims/$port" ]; then
                owner=$(cat "$claims/$port" 2>/dev/null)
                [ -n "$owner" ] && [ -d "/proc/$owner" ] && continue
                rm -f "$claims/$port" 2>/dev/null || continue
            fi
            listening "$port" || listening "$port" ::1 && continue
            echo $$ >"$claims/$port" || continue
            ours+=("$port")
            printf -v "$name" %s "$port"
            break
        done
    done
    exec {lock}>&-
}
release_ports() {
    local port
    for port in "${ours[@]}"; do
        [ "$(cat "$claims/$port" 2>/dev/null)" = $$ ] && rm -f "$claims/$port"
    done
}

# Starts a program in the background, quietly, and remembers it for the clean-up.
start() {
    "$@" </dev/null >>"$scratch/logs/$(basename "$1").out" 2>&1 &
    pids+=($!)
}

wait_for_port() { # PORT PID WHAT [ADDRESS]
    local port=$1 pid=$2 what=$3 address=${4:-127.0.0.1}
    for _ in $(seq 200); do
        listening "$port" "$address" && return 0
        kill -0 "$pid" 2>/dev/null || fail "$what ended before it listened on $port"
        sleep 0.05
    done
    fail "$what does not listen on $port"
}

wait_for_file() { # FILE PID WHAT
    for _ in $(seq 1000); do
        [ -e "$1" ] && return 0
        kill -0 "$2" 2>/dev/null || fail "$3 ended before it was ready"
        sleep 0.01
    done
    fail "$3 was not ready"
}

mkdir -p "$scratch/logs"
claim_ports admin_port smsbox_port smsc_port sendsms_port proxy_port down_port hung_port \
    tls_port tls_other_name_port tls_expired_port tls_untrusted_port tls_forged_root_port \
    tls_forged_self_port tls_own_chain_port peer_port tls_peer_port tls_peer_untrusted_port \
    closing_port closing_tls_port smpp_port smpps_port smpp_refusing_proxy_port smpp_control_port

# Certificates of the test CA for the host name check: NAME|CN|SAN (no SAN: no subjectAltName
# at all). Each is served on 127.0.0.1 (the tests reach it as 127.0.0.1, as localhost, and
# through a tunnel as any name); the ones named in v6_names on ::1 as well.
name_certs=(
    "dns-localhost|smsdesk name test|DNS:localhost"
    "dns-localhost-upper-case|smsdesk name test|DNS:LOCALHOST"
    "ip-127.0.0.1|smsdesk name test|IP:127.0.0.1"
    "ip-127.0.0.2|smsdesk name test|IP:127.0.0.2"
    "dns-127.0.0.1|smsdesk name test|DNS:127.0.0.1"
    "cn-127.0.0.1|127.0.0.1|"
    "cn-localhost|localhost|"
    "dns-wildcard-0.0.1|smsdesk name test|DNS:*.0.0.1"
    "cn-wildcard-0.0.1|*.0.0.1|"
    "dns-wildcard-1|smsdesk name test|DNS:*.1"
    "dns-127.0.0.wildcard|smsdesk name test|DNS:127.0.0.*"
    "ip-127.0.0.1-cn-localhost|localhost|IP:127.0.0.1"
    "email-cn-localhost|localhost|email:gateway@example.test"
    "dns-wildcard-example.test|smsdesk name test|DNS:*.example.test"
    "dns-partial-wildcard|smsdesk name test|DNS:f*.example.test"
    "ip-::1|smsdesk name test|IP:::1"
    "dns-idn|smsdesk name test|DNS:xn--bcher-kva.example.test"
)
v6_names=(ip-::1 ip-127.0.0.1)

# More TLS servers, each known by its certificate file (the server's certificate, then what
# else it sends): the name check's ("name-NAME", and "name-NAME@::1" on ::1), and chains of
# their own (made below). Their ports go to the command in GATEWAY_TLS_PORTS.
declare -A tls_ports
for service in forged-intermediate-chain not-signed-leaf-chain issued-by-leaf-chain \
               client-only own-client-chain constrained-localhost constrained-allowed \
               excluded-localhost \
               "${name_certs[@]/#/name-}" "${v6_names[@]/#/name-}"; do
    service=${service%%|*}
    [ -n "${tls_ports[$service]:-}" ] && service+=@::1
    claim_ports "tls_ports[$service]"
done

account_user=40700000001
# Letters around the digits: the tests look for the PIN in every log of the services, whose
# lines hold heap addresses, ports, process ids and times, any of which may hold four digits.
# q and z are no hex digits, so only the PIN itself can match.
account_pin=q7391z
proxy_user=smsdesk
proxy_password=Px-5417
# SMPP allows 15 characters for a system_id and 8 for a password.
smpp_system_id=smsdesk01
smpp_password=Sm-8264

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

# A proxy of an office: no tunnel but to port 443.
cat >"$scratch/refusing.conf" <<CONF
Port $smpp_refusing_proxy_port
Listen 127.0.0.1
LogFile "$scratch/logs/refusing.log"
LogLevel Info
Allow 127.0.0.1
ConnectPort 443
DisableViaHeader Yes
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

    # A forgery of the own chain's intermediate (its name, serial number and key identifier
    # on another key) under a forgery of its root, and a certificate for localhost that it
    # issued: sent with the forged chain, and with the real intermediate and root above it
    # (its signature does not verify with the intermediate that it names).
    own() { openssl x509 -in own-$1.pem -noout "${@:2}"; }
    openssl req -x509 -newkey rsa:2048 -nodes -keyout forged-own-root.key -out forged-own-root.pem \
        -days 3 -subj "/CN=smsdesk test own root" -set_serial "0x$(own root -serial | cut -d= -f2)" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
    openssl req -new -newkey rsa:2048 -nodes -keyout forged-intermediate.key \
        -subj "/CN=smsdesk test own intermediate" -out forged-intermediate.csr
    { cat ca.ext; own intermediate -ext subjectKeyIdentifier | tail -n 1 |
          sed 's/^ */subjectKeyIdentifier=/'; } >forged-intermediate.ext
    openssl x509 -req -in forged-intermediate.csr -CA forged-own-root.pem \
        -CAkey forged-own-root.key -set_serial "0x$(own intermediate -serial | cut -d= -f2)" \
        -days 3 -extfile forged-intermediate.ext -out forged-intermediate.pem
    server forged-intermediate-leaf forged-intermediate localhost
    cat forged-intermediate-leaf.pem forged-intermediate.pem forged-own-root.pem \
        >forged-intermediate-chain.pem
    cat forged-intermediate-leaf.pem own-intermediate.pem own-root.pem >not-signed-leaf-chain.pem

    # A certificate for localhost issued by the test CA's certificate for localhost, which is
    # no CA: sent with it and the test CA.
    printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        >issued-by-leaf.ext
    openssl req -new -key server.key -subj "/CN=smsdesk issued by a server" -out issued-by-leaf.csr
    openssl x509 -req -in issued-by-leaf.csr -CA localhost.pem -CAkey server.key \
        -CAcreateserial -days 3 -extfile issued-by-leaf.ext -out issued-by-leaf.pem
    cat issued-by-leaf.pem localhost.pem ca.pem >issued-by-leaf-chain.pem

    # Certificates for localhost meant for a client only: from the test CA, and from the own
    # chain's intermediate (sent with the chain).
    printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n' \
        >client.ext
    openssl req -new -key server.key -subj /CN=localhost -out client.csr
    openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 \
        -extfile client.ext -out client-only.pem
    openssl x509 -req -in client.csr -CA own-intermediate.pem -CAkey own-intermediate.key \
        -CAcreateserial -days 3 -extfile client.ext -out own-client.pem
    cat own-client.pem own-intermediate.pem own-root.pem >own-client-chain.pem

    # CAs that limit the names they vouch for (name constraints): one to names under
    # allowed.test, one to any name but localhost; a certificate for localhost from each, and
    # one for gw.allowed.test from the first.
    openssl req -x509 -newkey rsa:2048 -nodes -keyout constrained-ca.key -out constrained-ca.pem \
        -days 3 -subj "/CN=smsdesk test constrained ca" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign \
        -addext "nameConstraints=critical,permitted;DNS:allowed.test"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout excluding-ca.key -out excluding-ca.pem \
        -days 3 -subj "/CN=smsdesk test excluding ca" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign \
        -addext "nameConstraints=critical,excluded;DNS:localhost"
    server constrained-localhost constrained-ca localhost
    server constrained-allowed constrained-ca gw.allowed.test
    server excluded-localhost excluding-ca localhost

    # The host name check: certificates of the test CA with the names of the table above.
    for row in "${name_certs[@]}"; do
        IFS='|' read -r name cn san <<<"$row"
        { [ -n "$san" ] && echo "subjectAltName=$san"
          printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n'; } >"name-$name.ext"
        openssl req -new -key server.key -subj "/CN=$cn" -out "name-$name.csr"
        openssl x509 -req -in "name-$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 \
            -extfile "name-$name.ext" -out "name-$name.pem"
    done
) >"$scratch/logs/openssl.out" 2>&1 || fail "openssl could not make the test certificates"

# stunnel logs connections and handshakes, never the data that it carries.
{
    echo "foreground = yes"
    echo "pid ="
    echo "debug = info"
    echo "output = $scratch/logs/stunnel.log"
    service() { # NAME ADDRESS PORT CERTIFICATE
        echo "[$1]"
        echo "accept = $2:$3"
        echo "connect = 127.0.0.1:$sendsms_port"
        echo "cert = $certs/$4.pem"
        echo "key = $certs/server.key"
    }
    for each in localhost:$tls_port other-name:$tls_other_name_port \
                expired:$tls_expired_port untrusted:$tls_untrusted_port \
                forged-root:$tls_forged_root_port forged-self:$tls_forged_self_port \
                own-chain:$tls_own_chain_port; do
        service "${each%%:*}" 127.0.0.1 "${each##*:}" "${each%%:*}"
    done
    for each in "${!tls_ports[@]}"; do
        if [[ $each == *@::1 ]]; then
            service "${each%@*}-v6" ::1 "${tls_ports[$each]}" "${each%@*}"
        else
            service "$each" 127.0.0.1 "${tls_ports[$each]}" "$each"
        fi
    done
    # In front of the command's own gateway (nothing listens there but while a test runs it).
    # Without TIMEOUTclose, stunnel holds its FIN after its close_notify until the client's
    # close_notify comes or 60 s pass; a gateway closes at once.
    for service in localhost:$tls_peer_port untrusted:$tls_peer_untrusted_port; do
        echo "[peer-${service%%:*}]"
        echo "accept = 127.0.0.1:${service##*:}"
        echo "connect = 127.0.0.1:$peer_port"
        echo "cert = $certs/${service%%:*}.pem"
        echo "key = $certs/server.key"
        echo "TIMEOUTclose = 0"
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
smsbox=${pids[-1]}
wait_for_port "$sendsms_port" "$smsbox" smsbox
# smsbox opens its send port first, then logs its settings (the account's password among them,
# at the debug level the tests keep) and connects to bearerbox: a test that starts before that
# would find the PIN in what smsbox logged since it began.
for _ in $(seq 200); do
    grep -q "Connected to bearerbox" "$scratch/logs/smsbox.log" 2>/dev/null && break
    kill -0 "$smsbox" 2>/dev/null || fail "smsbox ended before it connected to bearerbox"
    sleep 0.05
done
grep -q "Connected to bearerbox" "$scratch/logs/smsbox.log" || fail "smsbox does not connect to bearerbox"
start /usr/bin/stunnel4 "$scratch/stunnel.conf"
wait_for_port "$tls_own_chain_port" "${pids[-1]}" stunnel
for each in "${!tls_ports[@]}"; do
    address=127.0.0.1
    [[ $each == *@::1 ]] && address=::1
    wait_for_port "${tls_ports[$each]}" "${pids[-1]}" stunnel "$address"
done
start python3 "$(dirname "${BASH_SOURCE[0]}")/closing_gateway.py" "$closing_port" \
    "$closing_tls_port" "$certs/localhost.pem" "$certs/server.key" "$scratch/logs/closing-gateway.log"
wait_for_port "$closing_port" "${pids[-1]}" "closing gateway"
wait_for_port "$closing_tls_port" "${pids[-1]}" "closing gateway"
start /usr/bin/tinyproxy -d -c "$scratch/tinyproxy.conf"
wait_for_port "$proxy_port" "${pids[-1]}" tinyproxy
# The test SMSC's npm package is in build/smsc-node (scripts/setup.sh test).
smsc_modules=$root/build/smsc-node/node_modules
[ -f "$smsc_modules/smpp/package.json" ] ||
    fail "no test SMSC package in $smsc_modules: run scripts/setup.sh test"
SMSC_PASSWORD=$smpp_password NODE_PATH=$smsc_modules start node "$here/smsc/smsc.js" \
    --port "$smpp_port" --tls-port "$smpps_port" --cert "$certs/localhost.pem" \
    --key "$certs/server.key" --system-id "$smpp_system_id" --log "$scratch/logs/smsc.jsonl" \
    --control-port "$smpp_control_port" --number "$account_user" --ready "$scratch/smsc.ready"
smsc=${pids[-1]}
start /usr/bin/tinyproxy -d -c "$scratch/refusing.conf"
wait_for_port "$smpp_refusing_proxy_port" "${pids[-1]}" "refusing proxy"
wait_for_file "$scratch/smsc.ready" "$smsc" "the test SMSC"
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
export GATEWAY_CERTS=$certs
GATEWAY_TLS_PORTS=
for each in "${!tls_ports[@]}"; do GATEWAY_TLS_PORTS+="$each=${tls_ports[$each]} "; done
export GATEWAY_TLS_PORTS
# By name: the tests' own requests go through Wine's WinHTTP, which sends a bare path instead of the whole address to a proxy whose
# host name is the same as the gateway's (127.0.0.1 for both), and the proxy then refuses it.
export GATEWAY_PROXY="localhost:$proxy_port"
export GATEWAY_PROXY_USER=$proxy_user GATEWAY_PROXY_PASSWORD=$proxy_password
export GATEWAY_PEER_PORT=$peer_port GATEWAY_PEER_TLS_PORT=$tls_peer_port
export GATEWAY_PEER_UNTRUSTED_TLS_PORT=$tls_peer_untrusted_port
export GATEWAY_CLOSING_PORT=$closing_port GATEWAY_CLOSING_TLS_PORT=$closing_tls_port
export GATEWAY_CLOSING_LOG="$scratch/logs/closing-gateway.log"
export GATEWAY_DOWN_URL="http://127.0.0.1:$down_port/cgi-bin/sendsms"
export GATEWAY_HUNG_URL="http://127.0.0.1:$hung_port/cgi-bin/sendsms"
export GATEWAY_ACCOUNT_USER=$account_user GATEWAY_ACCOUNT_PIN=$account_pin
export GATEWAY_RECEIVED="$scratch/logs/fakesmsc.out"
export GATEWAY_SMPP_URL="smpp://127.0.0.1:$smpp_port"
export GATEWAY_SMPPS_URL="smpps://localhost:$smpps_port"
export GATEWAY_SMPP_SYSTEM_ID=$smpp_system_id GATEWAY_SMPP_PASSWORD=$smpp_password
export GATEWAY_SMPP_LOG="$scratch/logs/smsc.jsonl"
export GATEWAY_SMPP_CONTROL="http://127.0.0.1:$smpp_control_port"
export GATEWAY_SMPP_REFUSING_PROXY="localhost:$smpp_refusing_proxy_port"
export GATEWAY_LOGS="$scratch/logs"
# Whatever proxy the caller's environment names is not ours.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

"$@"
