#!/usr/bin/env node
// Checks the test SMSC and the proxies in front of it as with-gateway.sh starts them, with a
// client of its own that writes every PDU octet by octet (not with the SMSC's package, whose
// decoding would hide a fault of its own): a long text to two numbers over TCP, TLS and the
// proxy's tunnels, every scenario once, the receipts and replies that the control port asks
// for (each check on an account of its own), then the log read back.
//   tests/gateway_chain/with-gateway.sh node tests/gateway_chain/smsc/check.js
// Prints one line per check, then "N passed, N failed"; fails when any check fails.
'use strict';

const assert = require('assert/strict');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const tls = require('tls');

const env = name => {
    if (!process.env[name]) throw new Error(`${name} is not set: run this under with-gateway.sh`);
    return process.env[name];
};
const smpp = new URL(env('GATEWAY_SMPP_URL'));
const smpps = new URL(env('GATEWAY_SMPPS_URL'));
const systemId = env('GATEWAY_SMPP_SYSTEM_ID');
const password = env('GATEWAY_SMPP_PASSWORD');
const logFile = env('GATEWAY_SMPP_LOG');
const ca = fs.readFileSync(env('GATEWAY_CA_PEM'));
const proxyAt = text => ({host: text.split(':')[0], port: Number(text.split(':')[1])});
const tunnelProxy = {...proxyAt(env('GATEWAY_PROXY')),
                     user: env('GATEWAY_PROXY_USER'), password: env('GATEWAY_PROXY_PASSWORD')};
const refusingProxy = proxyAt(env('GATEWAY_SMPP_REFUSING_PROXY'));
const controlUrl = env('GATEWAY_SMPP_CONTROL');
const accountNumber = env('GATEWAY_ACCOUNT_USER');

const ID = {
    generic_nack: 0x80000000, bind_receiver: 0x01, bind_receiver_resp: 0x80000001,
    bind_transmitter: 0x02, bind_transmitter_resp: 0x80000002, submit_sm: 0x04,
    submit_sm_resp: 0x80000004, unbind: 0x06, unbind_resp: 0x80000006, bind_transceiver: 0x09,
    bind_transceiver_resp: 0x80000009, enquire_link: 0x15, enquire_link_resp: 0x80000015,
    deliver_sm: 0x05, deliver_sm_resp: 0x80000005,
};
const STATUS = {ok: 0, invbndsts: 0x04, alybnd: 0x05, invpaswd: 0x0e, invsysid: 0x0f,
                msgqful: 0x14, invsystyp: 0x53, throttled: 0x58, invcmdid: 0x03,
                rxtappn: 0x64};

// --- PDUs, octet by octet

const cstring = text => Buffer.concat([Buffer.from(text, 'latin1'), Buffer.from([0])]);
const octets = (...values) => Buffer.from(values);

function encode(commandId, sequence, body = Buffer.alloc(0), status = 0) {
    const header = Buffer.alloc(16);
    [16 + body.length, commandId, status, sequence].forEach(
        (value, i) => header.writeUInt32BE(value, i * 4));
    return Buffer.concat([header, body]);
}

function decode(pdu) {
    const [length, id, status, sequence] = [0, 4, 8, 12].map(at => pdu.readUInt32BE(at));
    const body = pdu.subarray(16, length);
    const end = body.indexOf(0);
    return {length, id, status, sequence, body,
            messageId: end >= 0 ? body.subarray(0, end).toString('latin1') : null};
}

// What a check compares of an answer.
const pick = pdu => pdu && [pdu.id, pdu.status, pdu.sequence];

const bindBody = (id, secret, systemType) => Buffer.concat([
    cstring(id), cstring(secret), cstring(systemType), octets(0x34, 1, 1), cstring('')]);

// A submit_sm as the library sends a part: esm_class 0x40 (UDH), data_coding 0, a receipt
// asked for (registered_delivery 1).
const submitBody = (destination, message, registered = 1) => Buffer.concat([
    cstring(''), octets(5, 0), cstring('smsdesk'), octets(1, 1), cstring(destination),
    octets(0x40, 0, 0), cstring(''), cstring(''), octets(registered, 0, 0, 0, message.length),
    message]);

// The fields of a deliver_sm's body, its TLVs by tag.
function deliverOf(pdu) {
    const body = pdu.body;
    let at = 0;
    const octet = () => body[at++];
    const text = () => {
        const end = body.indexOf(0, at);
        const value = body.subarray(at, end).toString('latin1');
        at = end + 1;
        return value;
    };
    const address = () => ({ton: octet(), npi: octet(), addr: text()});
    const fields = {sequence: pdu.sequence, serviceType: text(), source: address(),
                    destination: address(), esmClass: octet()};
    at += 2; // protocol_id, priority_flag
    fields.times = [text(), text()];
    fields.registeredDelivery = octet();
    at += 1; // replace_if_present_flag
    fields.dataCoding = octet();
    at += 1; // sm_default_msg_id
    const length = octet();
    fields.message = body.subarray(at, at + length);
    at += length;
    fields.tlvs = new Map();
    while (at + 4 <= body.length) {
        const tag = body.readUInt16BE(at), size = body.readUInt16BE(at + 2);
        fields.tlvs.set(tag, body.subarray(at + 4, at + 4 + size));
        at += 4 + size;
    }
    return fields;
}
const TLV = {receipted_message_id: 0x001e, message_state: 0x0427, sar_msg_ref_num: 0x020c,
             sar_total_segments: 0x020e, sar_segment_seqnum: 0x020f};


// A long text's parts, each with its UDH: concatenation, 8-bit reference.
const partsOf = (reference, texts) => texts.map((text, i) => Buffer.concat([
    octets(5, 0, 3, reference, texts.length, i + 1), Buffer.from(text, 'latin1')]));

// --- A connection that reads whole PDUs

class Client {
    constructor(socket) {
        this.socket = socket;
        this.data = Buffer.alloc(0);
        this.closed = null; // "fin", "rst", or the error's code
        this.wakers = new Set();
        this.sequence = 1;
        socket.on('data', data => { this.data = Buffer.concat([this.data, data]); this.wake(); });
        socket.on('error', e => {
            this.closed = e.code === 'ECONNRESET' ? 'rst' : e.code || e.message;
            this.wake();
        });
        socket.on('end', () => { this.closed = this.closed || 'fin'; this.wake(); });
        socket.on('close', () => { this.closed = this.closed || 'fin'; this.wake(); });
    }

    wake() { for (const waker of [...this.wakers]) waker(); }

    // True once condition() holds; false when ms passed first.
    until(condition, ms) {
        return new Promise(resolve => {
            let timer = null;
            const check = () => {
                if (!condition()) return;
                clearTimeout(timer);
                this.wakers.delete(check);
                resolve(true);
            };
            timer = setTimeout(() => { this.wakers.delete(check); resolve(false); }, ms);
            this.wakers.add(check);
            check();
        });
    }

    whole() { return this.data.length >= 16 && this.data.length >= this.data.readUInt32BE(0); }

    // The next whole PDU; null when the connection ended or ms passed first.
    async read(ms = 3000) {
        await this.until(() => this.whole() || this.closed, ms);
        if (!this.whole()) return null;
        const length = this.data.readUInt32BE(0);
        const pdu = decode(this.data.subarray(0, length));
        this.data = this.data.subarray(length);
        return pdu;
    }

    send(commandId, body, status = 0, sequence = ++this.sequence) {
        this.socket.write(encode(commandId, sequence, body, status));
        return sequence;
    }

    ended(ms = 3000) { return this.until(() => this.closed, ms); }
    close() { this.socket.destroy(); }
}

// An HTTP CONNECT to host:port; the proxy's status code and the socket.
function connectThrough(proxy, host, port) {
    return new Promise((resolve, reject) => {
        const socket = net.connect(proxy.port, proxy.host);
        let head = Buffer.alloc(0);
        const credentials = Buffer.from(`${proxy.user}:${proxy.password}`).toString('base64');
        const auth = proxy.user ? `Proxy-Authorization: Basic ${credentials}\r\n` : '';
        socket.on('connect', () => socket.write(
            `CONNECT ${host}:${port} HTTP/1.1\r\nHost: ${host}:${port}\r\n${auth}\r\n`));
        socket.on('error', reject);
        const onData = data => {
            head = Buffer.concat([head, data]);
            const end = head.indexOf('\r\n\r\n');
            if (end < 0) return;
            socket.off('data', onData);
            socket.off('error', reject);
            if (head.length > end + 4) socket.unshift(head.subarray(end + 4));
            resolve({status: Number(head.toString('latin1').split(' ')[1]), socket});
        };
        socket.on('data', onData);
    });
}

const happened = (socket, event) =>
    new Promise((resolve, reject) => socket.once(event, resolve).once('error', reject));

// route: {tls, proxy}; TLS checks the certificate against the test CA for "localhost".
async function open(route) {
    const target = route.tls ? smpps : smpp;
    let socket;
    if (route.proxy) {
        const tunnel = await connectThrough(route.proxy, target.hostname, target.port);
        assert.equal(tunnel.status, 200, 'the proxy opens the tunnel');
        socket = tunnel.socket;
    } else {
        socket = net.connect(Number(target.port), target.hostname);
        await happened(socket, 'connect');
    }
    if (route.tls) {
        socket = tls.connect({socket, servername: target.hostname, ca});
        await happened(socket, 'secureConnect');
    }
    return new Client(socket);
}

async function bound(systemType, route = {}, command = 'bind_transceiver', secret = password,
                     id = systemId) {
    const client = await open(route);
    client.send(ID[command], bindBody(id, secret, systemType), 0, 1);
    const answer = await client.read();
    return {client, answer};
}

async function boundOk(systemType, route = {}, command = 'bind_transceiver') {
    const {client, answer} = await bound(systemType, route, command);
    assert.ok(answer, 'a bind_resp');
    assert.equal(answer.id, ID[command + '_resp']);
    assert.equal(answer.status, STATUS.ok, 'bound');
    return client;
}

// --- The log

// The whole lines: the last one may still be being written when it has no newline yet.
// Read on from where the last reading stopped: the floods make the log long.
const logRead = {octets: 0, lines: []};
function readLog() {
    const fd = fs.openSync(logFile, 'r');
    const size = fs.fstatSync(fd).size;
    const octets = Buffer.alloc(size - logRead.octets);
    fs.readSync(fd, octets, 0, octets.length, logRead.octets);
    fs.closeSync(fd);
    const end = octets.lastIndexOf(0x0a) + 1;
    logRead.octets += end;
    for (const line of octets.subarray(0, end).toString('utf8').split('\n').slice(0, -1))
        logRead.lines.push(JSON.parse(line));
    return logRead.lines;
}

// Waits for the SMSC to have logged a line that matches (its own deadlines run late).
async function logged(match, ms = 5000) {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
        const line = readLog().find(match);
        if (line) return line;
        await new Promise(resolve => setTimeout(resolve, 50));
    }
    throw new Error('no such line in the log');
}

// Waits for the whole log to hold what holds says it must.
async function loggedAll(holds, ms = 5000) {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
        if (holds(readLog())) return;
        await new Promise(resolve => setTimeout(resolve, 50));
    }
    throw new Error('the log never held it');
}

// The SMSC's number for a plain TCP client's connection, by the client's port.
async function connOf(client) {
    const peer = `${client.socket.localAddress}:${client.socket.localPort}`;
    return (await logged(l => l.event === 'connect' && l.peer === peer)).conn;
}

// --- The control port

// POST /command with the parameters as a form body; the status and the JSON answer.
function control(command, params = {}, method = 'POST') {
    const form = typeof params === 'string' ? params : Object.entries(params)
        .map(([name, value]) => `${name}=${encodeURIComponent(value)}`).join('&');
    const body = method === 'POST' ? form : '';
    return new Promise((resolve, reject) => {
        const request = http.request(`${controlUrl}/${command}`, {method,
            headers: {'Content-Type': 'application/x-www-form-urlencoded'}}, response => {
            let text = '';
            response.setEncoding('utf8');
            response.on('data', chunk => { text += chunk; });
            response.on('end', () => {
                try { resolve({status: response.statusCode, answer: JSON.parse(text)}); }
                catch { reject(new Error(`/${command}: ${response.statusCode} "${text}"`)); }
            });
        });
        request.on('error', reject);
        request.end(body || undefined);
    });
}

async function controlOk(command, params) {
    const {status, answer} = await control(command, params);
    assert.equal(status, 200, `/${command}: ${answer.error}`);
    return answer;
}

// An account of the check's own ("smsdesk01-c7"), so that checks side by side never meet.
let accounts = 0;
const ownAccount = () => `${systemId}-c${++accounts}`;

async function boundAs(account, command = 'bind_transceiver', systemType = '') {
    const {client, answer} = await bound(systemType, {}, command, password, account);
    assert.ok(answer, 'a bind_resp');
    assert.deepEqual([answer.id, answer.status], [ID[command + '_resp'], STATUS.ok], 'bound');
    return client;
}

// The next count deliver_sm, each answered with status (none when null); fails on another PDU.
async function delivers(client, count, status = STATUS.ok) {
    const got = [];
    while (got.length < count) {
        const pdu = await client.read();
        assert.ok(pdu, `deliver_sm ${got.length + 1} of ${count}`);
        assert.equal(pdu.id, ID.deliver_sm,
                     `deliver_sm ${got.length + 1}: command 0x${pdu.id.toString(16)}`);
        if (status !== null) client.send(ID.deliver_sm_resp, cstring(''), status, pdu.sequence);
        got.push(deliverOf(pdu));
    }
    return got;
}

// Nothing more comes within ms.
async function quiet(client, ms = 500) {
    const pdu = await client.read(ms);
    assert.equal(pdu && `command 0x${pdu.id.toString(16)}`, null, 'nothing more');
}

// The SMSC's log lines of a delivery (by its number), in order; those that sent it.
const sentLine = l => l.dir === 'out' && l.command === 'deliver_sm';
const linesOf = (delivery, match = () => true) =>
    readLog().filter(l => l.delivery === delivery && match(l));

// --- The checks

const routes = [
    {name: 'tcp', transport: 'tcp', route: {}, numbers: ['46700000011', '46700000012']},
    {name: 'tls', transport: 'tls', route: {tls: true}, numbers: ['46700000021', '46700000022']},
    {name: 'the proxy tunnel', transport: 'tcp', route: {proxy: tunnelProxy},
     numbers: ['46700000031', '46700000032']},
    {name: 'tls in the proxy tunnel', transport: 'tls', route: {tls: true, proxy: tunnelProxy},
     numbers: ['46700000041', '46700000042']},
];
const longText = ['The first part of three, ', 'then the second @ $ part, ', 'and the last.'];
const sent = new Map(); // destination -> {transport, parts: [hex], ids: []}

// Six parts at once (a window), each answered with its own id; then unbind.
async function sendLongText({transport, route, numbers}, reference) {
    const client = await boundOk('', route);
    const parts = partsOf(reference, longText);
    const sequences = new Map();
    for (const number of numbers) {
        sent.set(number, {transport, parts: parts.map(p => p.toString('hex')), ids: []});
        for (const part of parts)
            sequences.set(client.send(ID.submit_sm, submitBody(number, part)), number);
    }
    for (let i = 0; i < sequences.size; i++) {
        const answer = await client.read();
        assert.ok(answer, `answer ${i + 1} of ${sequences.size}`);
        assert.equal(answer.id, ID.submit_sm_resp);
        assert.equal(answer.status, STATUS.ok);
        assert.ok(sequences.has(answer.sequence), `sequence ${answer.sequence} was sent`);
        assert.match(answer.messageId, /^[0-9A-F]{8}$/, 'a message id in hex');
        sent.get(sequences.get(answer.sequence)).ids.push(answer.messageId);
    }
    const unbind = client.send(ID.unbind, Buffer.alloc(0));
    const answer = await client.read();
    assert.deepEqual([answer.id, answer.sequence], [ID.unbind_resp, unbind]);
    assert.ok(await client.ended(), 'the SMSC closes after the unbind');
}

const checks = [];
const check = (name, run) => checks.push({name, run});

routes.forEach((r, i) =>
    check(`a 3-part text to 2 numbers over ${r.name}`, () => sendLongText(r, 0x30 + i)));

check('the log has each part at each number, as sent, and its answer', async () => {
    const log = readLog();
    for (const [number, {transport, parts, ids}] of sent) {
        const received = log.filter(l => l.dir === 'in' && l.command === 'submit_sm' &&
                                         l.destination_addr === number);
        assert.deepEqual(received.map(l => l.short_message), parts, `the parts to ${number}`);
        for (const l of received) {
            assert.equal(l.transport, transport);
            assert.deepEqual([l.esm_class, l.data_coding, l.registered_delivery, l.udh_total],
                             [0x40, 0, 1, 3]);
        }
        assert.deepEqual(received.map(l => l.udh_part), [1, 2, 3]);
        const answers = log.filter(l => l.dir === 'out' && l.command === 'submit_sm_resp' &&
                                        l.accepted && l.destination_addr === number);
        assert.deepEqual(answers.map(l => l.udh_part).sort(), [1, 2, 3],
                         `the answers to ${number}`);
        assert.deepEqual(answers.map(l => l.message_id).sort(), [...ids].sort());
    }
});

check('the log keeps each connection\'s PDUs in the order they came', async () => {
    const log = readLog();
    const number = routes[0].numbers[0];
    const conn = log.find(l => l.destination_addr === number).conn;
    const commands = log.filter(l => l.conn === conn && l.dir === 'in').map(l => l.command);
    assert.deepEqual(commands, ['bind_transceiver', ...Array(6).fill('submit_sm'), 'unbind']);
    const sequences = log.filter(l => l.conn === conn && l.dir === 'in').map(l => l.sequence);
    assert.deepEqual(sequences, [1, 2, 3, 4, 5, 6, 7, 8]);
});

check('the refusing proxy answers CONNECT to the SMSC with 403', async () => {
    const {status, socket} = await connectThrough(refusingProxy, smpp.hostname, smpp.port);
    socket.destroy();
    assert.equal(status, 403);
});

check('the tunnel proxy wants its authorization', async () => {
    const anonymous = {...tunnelProxy, user: null};
    const {status, socket} = await connectThrough(anonymous, smpp.hostname, smpp.port);
    socket.destroy();
    assert.equal(status, 407);
});

const refusals = [
    ['an unknown system_id', {id: 'nobody'}, STATUS.invsysid],
    ['a wrong password', {secret: 'wrong'}, STATUS.invpaswd],
    ['an unknown scenario', {systemType: 'bogus:1'}, STATUS.invsystyp],
    ['a scenario with a bad count', {systemType: 'throttle:x'}, STATUS.invsystyp],
    ['the account\'s system_id and "-" but no name', {id: `${systemId}-`}, STATUS.invsysid],
    ['an account\'s name past 15 characters', {id: `${systemId}-abcdef`}, STATUS.invsysid],
    ['an account\'s name with a dot', {id: `${systemId}-a.b`}, STATUS.invsysid],
];
for (const [what, {id = systemId, secret = password, systemType = ''}, status] of refusals) {
    check(`a bind with ${what} is refused (0x${status.toString(16)}), then closed`, async () => {
        const {client, answer} = await bound(systemType, {}, 'bind_transceiver', secret, id);
        assert.deepEqual([answer.id, answer.status], [ID.bind_transceiver_resp, status]);
        assert.ok(await client.ended());
    });
}

check('bind_transmitter and bind_receiver bind; a receiver may not submit', async () => {
    (await boundOk('', {}, 'bind_transmitter')).close();
    const receiver = await boundOk('', {}, 'bind_receiver');
    receiver.send(ID.submit_sm, submitBody('46700000051', Buffer.from('x')));
    assert.equal((await receiver.read()).status, STATUS.invbndsts);
    receiver.close();
});

check('a submit_sm before the bind, and a second bind, are refused', async () => {
    const client = await open({});
    client.send(ID.submit_sm, submitBody('46700000052', Buffer.from('x')));
    assert.equal((await client.read()).status, STATUS.invbndsts);
    client.send(ID.bind_transceiver, bindBody(systemId, password, ''));
    assert.equal((await client.read()).status, STATUS.ok);
    client.send(ID.bind_transceiver, bindBody(systemId, password, ''));
    assert.equal((await client.read()).status, STATUS.alybnd);
    client.close();
});

check('the SMSC answers enquire_link, and an unknown command with generic_nack', async () => {
    const client = await boundOk('');
    const enquire = client.send(ID.enquire_link, Buffer.alloc(0));
    assert.deepEqual(pick(await client.read()), [ID.enquire_link_resp, 0, enquire]);
    const unknown = client.send(0x00000077, Buffer.alloc(0));
    assert.deepEqual(pick(await client.read()), [ID.generic_nack, STATUS.invcmdid, unknown]);
    client.close();
});


for (const length of [4, 0x10000]) {
    check(`a PDU with command_length ${length}: an error logged, the SMSC closes`, async () => {
        const client = await boundOk('');
        const conn = await connOf(client);
        const header = encode(ID.enquire_link, 2);
        header.writeUInt32BE(length, 0);
        client.socket.write(header);
        assert.ok(await client.ended(), 'the SMSC closes');
        const line = await logged(l => l.conn === conn && l.event === 'error');
        assert.match(line.message,
                     new RegExp(`command_length ${length} is shorter|length was too large`));
    });
}

// Sends one submit_sm; its answer, or null.
async function submitOne(client, ms = 3000) {
    const sequence = client.send(ID.submit_sm, submitBody('46700000061', partsOf(9, ['a'])[0]));
    const answer = await client.read(ms);
    return {sequence, answer};
}

check('ids:decimal: message ids in decimal', async () => {
    const {answer} = await submitOne(await boundOk('ids:decimal'));
    assert.match(answer.messageId, /^[0-9]+$/);
});

for (const [systemType, status] of [['throttle:2', STATUS.throttled],
                                    ['qfull:1', STATUS.msgqful]]) {
    const refused = `0x${status.toString(16)}`;
    check(`${systemType}: the first submit_sm refused (${refused}), then accepted`, async () => {
        const client = await boundOk(systemType);
        const count = Number(systemType.split(':')[1]);
        for (let i = 0; i < count; i++)
            assert.equal((await submitOne(client)).answer.status, status);
        const {answer} = await submitOne(client);
        assert.equal(answer.status, STATUS.ok);
        assert.ok(answer.messageId);
        client.close();
    });
}

check('late:500: the answer comes no sooner than 500 ms', async () => {
    const client = await boundOk('late:500');
    const start = Date.now();
    const {answer} = await submitOne(client);
    assert.equal(answer.status, STATUS.ok);
    assert.ok(Date.now() - start >= 490, `answered after ${Date.now() - start} ms`);
    client.close();
});

// The network benchmark's provider: each answer 300 ms after its own submit_sm, not after the
// answer before it.
check('late:300: three submit_sm at once are answered together, in order', async () => {
    const client = await boundOk('late:300');
    const start = Date.now();
    const sequences = [1, 2, 3].map(() => client.send(ID.submit_sm,
        submitBody('46700000061', partsOf(9, ['a'])[0])));
    for (const sequence of sequences) {
        const answer = await client.read();
        const ms = Date.now() - start;
        assert.deepEqual(pick(answer), [ID.submit_sm_resp, STATUS.ok, sequence]);
        assert.ok(ms >= 290 && ms < 550, `sequence ${sequence} answered after ${ms} ms`);
    }
    client.close();
});

check('stall-submit: no answer to a submit_sm, but to an enquire_link', async () => {
    const client = await boundOk('stall-submit');
    assert.equal((await submitOne(client, 1000)).answer, null);
    const enquire = client.send(ID.enquire_link, Buffer.alloc(0));
    assert.deepEqual(pick(await client.read()), [ID.enquire_link_resp, 0, enquire]);
    client.close();
});

check('stall-bind: no answer to the bind', async () => {
    const {client, answer} = await bound('stall-bind');
    assert.equal(answer, null);
    assert.equal(client.closed, null, 'the connection stays open');
    client.close();
});

// The first half of the answer, then the end of the connection.
async function expectCut(client) {
    assert.ok(await client.ended(), 'the SMSC closes');
    assert.equal(client.closed, 'fin');
    assert.ok(client.data.length >= 4, 'at least the command_length');
    assert.equal(client.data.length, Math.floor(client.data.readUInt32BE(0) / 2));
}

check('cut: half a submit_sm_resp, then FIN', async () => {
    const client = await boundOk('cut');
    client.send(ID.submit_sm, submitBody('46700000061', Buffer.from('x')));
    await expectCut(client);
});

check('cut-bind: half a bind_resp, then FIN', async () => {
    const client = await open({});
    client.send(ID.bind_transceiver, bindBody(systemId, password, 'cut-bind'));
    await expectCut(client);
});

for (const [how, route] of [['fin', {}], ['rst', {}], ['fin', {tls: true}], ['rst', {tls: true}]]) {
    const over = route.tls ? 'tls' : 'tcp';
    check(`drop:1:${how} over ${over}: one answer, then the connection ends (${how})`, async () => {
        const client = await boundOk(`drop:1:${how}`, route);
        assert.equal((await submitOne(client)).answer.status, STATUS.ok);
        assert.equal((await submitOne(client)).answer, null);
        assert.equal(client.closed, how);
    });
}

for (const [systemType, value] of [['badlen', 8], ['badlen:huge', 0xffffffff]]) {
    check(`${systemType}: a submit_sm_resp with command_length ${value}`, async () => {
        const client = await boundOk(systemType);
        client.send(ID.submit_sm, submitBody('46700000061', Buffer.from('x')));
        assert.ok(await client.until(() => client.data.length >= 25, 3000), 'the whole answer');
        assert.equal(client.data.readUInt32BE(0), value);
        assert.equal(client.data.readUInt32BE(4), ID.submit_sm_resp);
        assert.equal(await client.ended(300), false, 'the connection stays open');
        client.close();
    });
}

check('wrong-seq: an answer with a sequence never sent, and the right one never', async () => {
    const client = await boundOk('wrong-seq');
    const {sequence, answer} = await submitOne(client);
    assert.equal(answer.id, ID.submit_sm_resp);
    assert.notEqual(answer.sequence, sequence);
    assert.ok(answer.sequence > client.sequence, 'never sent');
    assert.equal(await client.read(800), null);
    client.close();
});

// The SMSC's own request right after the bind_resp; answered when answer is given.
async function ownRequest(systemType, commandId, answer) {
    const client = await boundOk(systemType);
    const request = await client.read();
    assert.ok(request, 'a request of the SMSC');
    assert.equal(request.id, commandId);
    if (answer) client.send(answer.id, Buffer.alloc(0), answer.status || 0, request.sequence);
    return {client, request};
}

check('enquire: an enquire_link of the SMSC, answered; the log says so', async () => {
    const {client, request} =
        await ownRequest('enquire', ID.enquire_link, {id: ID.enquire_link_resp});
    const conn = await connOf(client);
    const line = await logged(l => l.conn === conn && l.command === 'enquire_link_resp');
    assert.deepEqual([line.dir, line.sequence, line.answers],
                     ['in', request.sequence, 'enquire_link']);
    assert.equal(readLog().some(l => l.conn === conn && l.event === 'no-answer'), false);
    client.close();
});

check('enquire: an enquire_link left unanswered is logged as no-answer', async () => {
    const {client, request} = await ownRequest('enquire', ID.enquire_link);
    const conn = await connOf(client);
    const line = await logged(l => l.conn === conn && l.event === 'no-answer');
    assert.deepEqual([line.command, line.sequence], ['enquire_link', request.sequence]);
    client.close();
});

check('unbind: an unbind of the SMSC, answered, then the SMSC closes', async () => {
    const {client} = await ownRequest('unbind', ID.unbind, {id: ID.unbind_resp});
    assert.ok(await client.ended());
    assert.equal(client.closed, 'fin');
});

check('unbind:1: the unbind comes after the first accepted submit_sm', async () => {
    const client = await boundOk('unbind:1');
    assert.equal((await submitOne(client)).answer.status, STATUS.ok);
    const request = await client.read();
    assert.equal(request.id, ID.unbind);
    client.close();
});

check('unknown-cmd: a command SMPP has not, answered with generic_nack', async () => {
    const {client, request} = await ownRequest('unknown-cmd', 0x00000077,
                                               {id: ID.generic_nack, status: STATUS.invcmdid});
    const conn = await connOf(client);
    const line = await logged(l => l.conn === conn && l.command === 'generic_nack');
    assert.deepEqual([line.dir, line.status, line.sequence, line.answers],
                     ['in', STATUS.invcmdid, request.sequence, 'unknown']);
    client.close();
});

// --- Receipts and replies, asked for on the control port

const receiptSent = 'The first part of three, ';
const STATES = {DELIVRD: 2, EXPIRED: 3, UNDELIV: 5, REJECTD: 8, UNKNOWN: 7};
const idForms = {same: id => id, hex: id => parseInt(id, 16).toString(16).toUpperCase(),
                 dec: id => String(parseInt(id, 16)), zeros: id => id.padStart(10, '0')};
const JUNK = Buffer.concat([Buffer.from('delivered? '), octets(0, 0xff, 0x1b), Buffer.from(' ok')]);
const receiptFrom = {ton: 1, npi: 1, addr: '46700000071'};
const receiptTo = {ton: 5, npi: 0, addr: 'smsdesk'};

// One part to receiptFrom with registered_delivery as given; its message id, and the
// receipts that came before the answer (each answered).
async function submitForReceipt(client, registered = 1) {
    const part = partsOf(7, [receiptSent])[0];
    const sequence = client.send(ID.submit_sm, submitBody(receiptFrom.addr, part, registered));
    const before = [];
    for (;;) {
        const pdu = await client.read();
        assert.ok(pdu, 'the submit_sm_resp');
        if (pdu.id === ID.submit_sm_resp) {
            assert.deepEqual([pdu.status, pdu.sequence], [STATUS.ok, sequence]);
            return {messageId: pdu.messageId, before};
        }
        assert.equal(pdu.id, ID.deliver_sm);
        client.send(ID.deliver_sm_resp, cstring(''), 0, pdu.sequence);
        before.push(deliverOf(pdu));
    }
}

// What a receipt's text says; null when it is none.
function receiptFields(message) {
    const match = new RegExp('^id:(\\S+) sub:001 dlvrd:(\\d{3}) submit date:\\d{10} ' +
                             'done date:\\d{10} stat:(\\w{7}) err:(\\d{3}) text:(.*)$', 's')
        .exec(message.toString('latin1'));
    return match && {id: match[1], dlvrd: match[2], state: match[3], err: match[4],
                     text: match[5]};
}

// The receipt's deliver_sm and its answer in the log.
async function receiptLines(client) {
    const conn = await connOf(client);
    const line = await logged(l => l.conn === conn && l.command === 'deliver_sm');
    const answer = await logged(l => l.conn === conn && l.command === 'deliver_sm_resp');
    return {line, answer};
}

const receiptCases = [
    {what: 'by default: the TLVs and the text, after the answer', params: {}},
    {what: 'when=early: before the answer', params: {when: 'early'}, early: true},
    {what: 'id=hex: in hex without leading zeros', params: {id: 'hex'}, id: 'hex'},
    {what: 'id=dec: in decimal', params: {id: 'dec'}, id: 'dec'},
    {what: 'id=zeros: with leading zeros', params: {id: 'zeros'}, id: 'zeros'},
    {what: 'carry=text: the text only', params: {carry: 'text'}, tlv: false},
    {what: 'carry=tlv: the TLVs and a text of no field', params: {carry: 'tlv'}, text: 'junk'},
    {what: 'carry=junk: a text of no field only', params: {carry: 'junk'}, tlv: false,
     text: 'junk'},
    {what: 'carry=cut: the text cut off', params: {carry: 'cut'}, tlv: false, text: 'cut'},
    ...['EXPIRED', 'UNDELIV', 'REJECTD', 'UNKNOWN'].map(
        state => ({what: `state=${state}`, params: {state}, state})),
];
for (const c of receiptCases) {
    check(`a receipt, ${c.what}`, async () => {
        const {tlv = true, text = 'receipt', state = 'DELIVRD', id = 'same', early = false} = c;
        const account = ownAccount();
        await controlOk('receipts', {account, ...c.params});
        const client = await boundAs(account);
        const {messageId, before} = await submitForReceipt(client);
        assert.equal(before.length, early ? 1 : 0, 'receipts before the answer');
        const receipt = early ? before[0] : (await delivers(client, 1))[0];
        const expectedId = idForms[id](messageId);
        assert.deepEqual(
            [receipt.esmClass, receipt.dataCoding, receipt.source, receipt.destination],
            [0x04, 0, receiptFrom, receiptTo]);
        if (tlv) {
            assert.equal(String(receipt.tlvs.get(TLV.receipted_message_id)), expectedId + '\0');
            assert.deepEqual([...receipt.tlvs.get(TLV.message_state)], [STATES[state]]);
        } else {
            assert.equal(receipt.tlvs.size, 0, 'no TLV');
        }
        const fields = receiptFields(receipt.message);
        const delivered = state === 'DELIVRD';
        if (text === 'receipt')
            assert.deepEqual(
                fields && [fields.id, fields.state, fields.dlvrd, fields.err, fields.text],
                [expectedId, state, delivered ? '001' : '000', delivered ? '000' : '001',
                 receiptSent.slice(0, 20)], `the text "${receipt.message}"`);
        else if (text === 'junk')
            assert.deepEqual(receipt.message, JUNK);
        else
            assert.ok(fields === null && !receipt.message.includes('stat:') &&
                      String(receipt.message).startsWith(`id:${expectedId} sub:001 dl`),
                      `the text "${receipt.message}"`);
        const {line, answer} = await receiptLines(client);
        assert.deepEqual([line.kind, line.receipt_of, line.receipt_id, line.receipt_state,
                          line.short_message, line.esm_class],
                         ['receipt', messageId, text === 'junk' && !tlv ? null : expectedId,
                          text === 'receipt' || tlv ? state : null,
                          receipt.message.toString('hex'), 4]);
        assert.deepEqual([answer.status, answer.answers, answer.delivery, answer.outcome],
                         [0, 'deliver_sm', line.delivery, 'done']);
        await quiet(client);
        client.close();
    });
}

check('a receipt, times=2: the same receipt twice, each a delivery of its own', async () => {
    const account = ownAccount();
    await controlOk('receipts', {account, times: 2});
    const client = await boundAs(account);
    const {messageId} = await submitForReceipt(client);
    const [first, second] = await delivers(client, 2);
    assert.deepEqual(second.message, first.message);
    assert.deepEqual(second.tlvs, first.tlvs);
    assert.equal(String(first.tlvs.get(TLV.receipted_message_id)), messageId + '\0');
    const conn = await connOf(client);
    await loggedAll(log => log.filter(l => l.conn === conn && l.outcome === 'done').length === 2);
    const lines = readLog().filter(l => l.conn === conn && l.command === 'deliver_sm');
    assert.equal(new Set(lines.map(l => l.delivery)).size, 2, 'two deliveries');
    await quiet(client);
    client.close();
});

// registered_delivery of the submit_sm, the receipts' state, how many receipts come.
for (const [registered, state, count] of [[0, 'DELIVRD', 0], [2, 'DELIVRD', 0],
                                          [2, 'UNDELIV', 1], [1, 'UNDELIV', 1]]) {
    check(`registered_delivery ${registered}, state=${state}: ${count} receipt`, async () => {
        const account = ownAccount();
        await controlOk('receipts', {account, state});
        const client = await boundAs(account);
        await submitForReceipt(client, registered);
        if (count) await delivers(client, count);
        await quiet(client);
        client.close();
    });
}

check('no-receipts, and another account\'s bind: no receipt', async () => {
    const [account, other] = [ownAccount(), ownAccount()];
    await controlOk('receipts', {account});
    await controlOk('receipts', {account: other});
    const client = await boundAs(account), watcher = await boundAs(other);
    await submitForReceipt(client);
    await delivers(client, 1);
    await controlOk('no-receipts', {account});
    await submitForReceipt(client);
    await Promise.all([quiet(client), quiet(watcher)]);
    client.close();
    watcher.close();
});

// Waits for the log to say that the account keeps a delivery, why as given.
const kept = (account, why, ms) =>
    logged(l => l.event === 'kept' && l.account === account && l.why === why, ms);

check('a receipt whose connection closed first comes at the account\'s next bind', async () => {
    const account = ownAccount();
    await controlOk('receipts', {account, delay: 300});
    const first = await boundAs(account);
    const {messageId} = await submitForReceipt(first);
    first.close();
    const keeping = await kept(account, 'no bind');
    const again = await boundAs(account);
    const [receipt] = await delivers(again, 1);
    assert.equal(String(receipt.tlvs.get(TLV.receipted_message_id)), messageId + '\0');
    const done = await logged(l => l.delivery === keeping.delivery && l.outcome === 'done');
    assert.equal(done.conn, await connOf(again));
    again.close();
});

check('a receipt with when=next-bind comes at the next bind, not on this one', async () => {
    const account = ownAccount();
    await controlOk('receipts', {account, when: 'next-bind'});
    const first = await boundAs(account);
    const {messageId} = await submitForReceipt(first);
    await kept(account, 'next bind');
    await quiet(first);
    const second = await boundAs(account);
    const [receipt] = await delivers(second, 1);
    assert.ok(receiptFields(receipt.message).id === messageId);
    await quiet(first);
    first.close();
    second.close();
});

// --- Replies

const repeated = (text, length) => Array.from({length}, (_, i) => text[i % text.length]).join('');
const utf16 = text => Buffer.from(text, 'utf16le').swap16();
const replyFrom = {ton: 1, npi: 1, addr: '40700000009'};

// params of /reply; what comes: the data_coding, the whole text's octets, how they are
// split ("none", "udh8", "udh16", "sar") and the octets of text in each part.
const replyCases = [
    {what: 'in GSM, "€[]" as escape pairs', params: {text: 'Hi @ € [x]'}, coding: 0,
     whole: octets(0x48, 0x69, 0x20, 0x00, 0x20, 0x1b, 0x65, 0x20, 0x1b, 0x3c, 0x78, 0x1b, 0x3e),
     split: 'none', sizes: [13]},
    {what: 'in Latin-1, from a name',
     params: {text: 'Grüße, Zoë', coding: 'latin1', from: 'Shop'},
     coding: 3, whole: Buffer.from('Grüße, Zoë', 'latin1'), split: 'none', sizes: [10],
     from: {ton: 5, npi: 0, addr: 'Shop'}},
    {what: 'in UCS-2, a character beyond it as a surrogate pair',
     params: {text: 'Привет 😀', coding: 'ucs2'}, coding: 8, whole: utf16('Привет 😀'),
     split: 'none', sizes: [18]},
    {what: 'in UCS-2 with a lone surrogate', params: {text: 'ab', coding: 'ucs2-lone'}, coding: 8,
     whole: octets(0, 0x61, 0xd8, 0x3d, 0, 0x62), split: 'none', sizes: [6]},
    {what: 'in 3 parts with an 8-bit UDH', params: {text: 'abc', length: 400}, coding: 0,
     whole: Buffer.from(repeated('abc', 400)), split: 'udh8', sizes: [153, 153, 94]},
    {what: 'in 3 parts with a 16-bit UDH', params: {text: 'abc', length: 400, split: 'udh16'},
     coding: 0, whole: Buffer.from(repeated('abc', 400)), split: 'udh16', sizes: [152, 152, 96]},
    {what: 'in 3 parts by sar_ TLVs', params: {text: 'abc', length: 400, split: 'sar'},
     coding: 0, whole: Buffer.from(repeated('abc', 400)), split: 'sar', sizes: [153, 153, 94]},
    {what: 'whose escape pair would straddle two parts',
     params: {text: 'a'.repeat(152) + '€' + 'b'.repeat(10)}, coding: 0,
     whole: Buffer.concat([Buffer.from('a'.repeat(152)), octets(0x1b, 0x65),
                           Buffer.from('b'.repeat(10))]), split: 'udh8', sizes: [152, 12]},
    {what: 'whose surrogate pair would straddle two parts',
     params: {text: 'a'.repeat(66) + '😀' + 'b'.repeat(10), coding: 'ucs2'}, coding: 8,
     whole: utf16('a'.repeat(66) + '😀' + 'b'.repeat(10)), split: 'udh8', sizes: [132, 24]},
    {what: 'of 255 parts, 63.25 KiB, by sar_ TLVs',
     params: {length: 64770, size: 254, split: 'sar'}, coding: 0,
     whole: Buffer.from(repeated('A reply from the test SMSC.', 64770)), split: 'sar',
     sizes: Array(255).fill(254)},
    {what: 'of 255 parts, 61.5 KiB, with an 8-bit UDH', params: {length: 63000, size: 248},
     coding: 0, whole: Buffer.from(repeated('A reply from the test SMSC.', 63000)),
     split: 'udh8', sizes: [...Array(254).fill(248), 8]},
];

// Each part's UDH and text, by how the reply was split.
function partOf(deliver, split) {
    if (split !== 'udh8' && split !== 'udh16') return {udh: null, text: deliver.message};
    const length = deliver.message[0] + 1;
    return {udh: deliver.message.subarray(0, length), text: deliver.message.subarray(length)};
}

function checkConcatenation(parts, split) {
    const total = parts.length;
    parts.forEach(({deliver, udh}, i) => {
        if (split === 'udh8') {
            assert.deepEqual([...udh], [5, 0, 3, parts[0].udh[3], total, i + 1], `part ${i + 1}`);
        } else if (split === 'udh16') {
            assert.deepEqual([...udh], [6, 8, 4, ...parts[0].udh.subarray(3, 5), total, i + 1]);
            assert.ok(parts[0].udh.readUInt16BE(3) > 255, 'a reference above 255');
        } else if (split === 'sar') {
            const tlv = tag => deliver.tlvs.get(tag);
            assert.equal(tlv(TLV.sar_msg_ref_num).length, 2);
            assert.deepEqual(tlv(TLV.sar_msg_ref_num),
                             parts[0].deliver.tlvs.get(TLV.sar_msg_ref_num));
            assert.deepEqual([...tlv(TLV.sar_total_segments), ...tlv(TLV.sar_segment_seqnum)],
                             [total, i + 1], `part ${i + 1}`);
        } else {
            assert.equal(deliver.tlvs.size, 0, 'no TLV');
        }
    });
}

for (const c of replyCases) {
    check(`a reply ${c.what}`, async () => {
        const account = ownAccount();
        const client = await boundAs(account);
        const {replies, deliveries} = await controlOk('reply', {account, ...c.params});
        assert.equal(replies.length, 1);
        const got = await delivers(client, c.sizes.length);
        const parts = got.map(deliver => ({deliver, ...partOf(deliver, c.split)}));
        for (const {deliver} of parts) {
            assert.deepEqual([deliver.source, deliver.destination],
                             [c.from || replyFrom, {ton: 0, npi: 1, addr: accountNumber}]);
            assert.deepEqual([deliver.esmClass, deliver.dataCoding, deliver.registeredDelivery],
                             [c.split === 'udh8' || c.split === 'udh16' ? 0x40 : 0, c.coding, 0]);
        }
        checkConcatenation(parts, c.split);
        assert.deepEqual(parts.map(p => p.text.length), c.sizes, 'the octets of each part');
        assert.deepEqual(Buffer.concat(parts.map(p => p.text)), c.whole, 'the whole text');
        const lines = deliveries.map(d => linesOf(d, sentLine)[0]);
        assert.deepEqual(lines.map(l => [l.kind, l.reply, l.text]),
                         parts.map(p => ['reply', replies[0], p.text.toString('hex')]));
        if (c.split === 'udh8' || c.split === 'udh16')
            assert.deepEqual(lines.map(l => [l.udh_total, l.udh_part]),
                             parts.map((_, i) => [parts.length, i + 1]));
        if (c.split === 'sar')
            assert.deepEqual(lines.map(l => [l.sar_total_segments, l.sar_segment_seqnum]),
                             parts.map((_, i) => [parts.length, i + 1]));
        await loggedAll(() => deliveries.every(d => linesOf(d, l => l.outcome === 'done').length));
        await quiet(client);
        client.close();
    });
}

check('a reply\'s parameters as a raw form body: a "+" stays a "+"', async () => {
    const account = ownAccount();
    const client = await boundAs(account);
    const {status} = await control('reply', `account=${account}&from=+40700000008&text=a%20b`);
    assert.equal(status, 200);
    const [reply] = await delivers(client, 1);
    assert.deepEqual([reply.source, String(reply.message)],
                     [{ton: 1, npi: 1, addr: '40700000008'}, 'a b']);
    client.close();
});

const controlRefusals = [
    ['no such command', 'nosuch', {}, 404],
    ['a GET', 'reply', {}, 405, 'GET'],
    ['an unknown parameter', 'reply', {colour: 'red'}, 400],
    ['an account not the SMSC\'s', 'reply', {account: 'nobody'}, 400],
    ['a state receipts have not', 'receipts', {state: 'LOST'}, 400],
    ['a character not in GSM', 'reply', {text: '日本'}, 400],
    ['more than 255 parts', 'reply', {length: 40000}, 400],
    ['split=none for a text longer than a short_message', 'reply', {split: 'none', length: 300},
     400],
    ['delay with when=early', 'receipts', {when: 'early', delay: 5}, 400],
];
for (const [what, command, params, status, method] of controlRefusals) {
    check(`the control port refuses ${what} (${status})`, async () => {
        const account = ownAccount();
        const answer = await control(command, {account, ...params}, method);
        assert.equal(answer.status, status, JSON.stringify(answer.answer));
        assert.ok(answer.answer.error, 'an error');
        await logged(l => l.event === 'control' && l.answer === status &&
                          l.error === answer.answer.error);
        assert.equal(readLog().some(l => l.event === 'kept' && l.account === account), false);
    });
}

// --- What waits for a bind, and what goes again

check('a reply to an account with only a transmitter bound is kept for its next bind', async () => {
    const account = ownAccount();
    const transmitter = await boundAs(account, 'bind_transmitter');
    const {deliveries: [delivery]} = await controlOk('reply', {account, text: 'kept'});
    await kept(account, 'no bind');
    const receiver = await boundAs(account, 'bind_receiver');
    const [reply] = await delivers(receiver, 1);
    assert.equal(String(reply.message), 'kept');
    await logged(l => l.delivery === delivery && l.outcome === 'done');
    await quiet(transmitter);
    transmitter.close();
    receiver.close();
});

check('a reply with when=next-bind waits for a new bind, not the one there is', async () => {
    const account = ownAccount();
    const first = await boundAs(account);
    await controlOk('reply', {account, text: 'later', when: 'next-bind'});
    await kept(account, 'next bind');
    await quiet(first);
    const second = await boundAs(account);
    assert.equal(String((await delivers(second, 1))[0].message), 'later');
    await quiet(first);
    first.close();
    second.close();
});

// How the client fails to take a deliver_sm, and why the log then says it is kept.
const failures = [
    ['answered 0x64', 'answered 0x00000064',
     (client, d) => client.send(ID.deliver_sm_resp, cstring(''), STATUS.rxtappn, d.sequence)],
    ['answered with a generic_nack', 'answered 0x00000003',
     (client, d) => client.send(ID.generic_nack, Buffer.alloc(0), STATUS.invcmdid, d.sequence)],
    ['not answered in time', 'no answer', () => {}, {deadline: 300}],
    ['its connection closed first', 'closed', client => client.close()],
];
for (const [what, why, fail, params = {}] of failures) {
    check(`a reply ${what} goes again at the next bind, once taken never more`, async () => {
        const account = ownAccount();
        const first = await boundAs(account);
        const {deliveries: [delivery]} =
            await controlOk('reply', {account, text: 'again', ...params});
        const [sent] = await delivers(first, 1, null);
        fail(first, sent);
        await kept(account, why, 3000); // well before the default deadline of 5 s
        if (!first.closed) await quiet(first);
        first.close();
        const second = await boundAs(account);
        const [again] = await delivers(second, 1);
        assert.deepEqual(again.message, sent.message);
        const lines = linesOf(delivery, sentLine);
        assert.deepEqual(lines.map(l => l.attempt), [1, 2]);
        await logged(l => l.delivery === delivery && l.outcome === 'done');
        second.close();
        const third = await boundAs(account);
        await quiet(third);
        third.close();
    });
}

check('a reply answered 0x64 with retry=300 goes again on the same bind 300 ms later', async () => {
    const account = ownAccount();
    const client = await boundAs(account);
    const {deliveries: [delivery]} = await controlOk('reply', {account, retry: 300});
    await delivers(client, 1, STATUS.rxtappn);
    const refused = Date.now();
    await delivers(client, 1);
    assert.ok(Date.now() - refused >= 290, `again after ${Date.now() - refused} ms`);
    const keeping = await logged(l => l.event === 'kept' && l.delivery === delivery);
    assert.equal(keeping.until, '300 ms');
    await logged(l => l.delivery === delivery && l.outcome === 'done');
    client.close();
});

check('two binds of an account: replies in turn, each to one bind; a transmitter gets none',
      async () => {
    const account = ownAccount();
    const [a, b] = [await boundAs(account), await boundAs(account)];
    const transmitter = await boundAs(account, 'bind_transmitter');
    const {deliveries} = await controlOk('reply', {account, count: 10});
    const [toA, toB] = await Promise.all([delivers(a, 5), delivers(b, 5)]);
    const texts = [...toA, ...toB].map(d => String(d.message)).sort();
    const numbered = Array.from({length: 10}, (_, i) => `A reply from the test SMSC. ${i + 1}`);
    assert.deepEqual(texts, numbered.sort());
    await Promise.all([quiet(a), quiet(b), quiet(transmitter)]);
    for (const d of deliveries)
        assert.equal(linesOf(d, sentLine).length, 1, `delivery ${d} once`);
    // What one bind leaves unanswered is not the other's to answer: it waits for a new bind.
    const {deliveries: [left]} = await controlOk('reply', {account, text: 'left'});
    const [onA, onB] = await Promise.all([a.read(), b.read()].map(p => p.then(x => x, () => null)));
    const holder = onA ? a : b, other = onA ? b : a;
    assert.ok(!onA !== !onB, 'on one bind');
    holder.close();
    await kept(account, 'closed');
    await quiet(other);
    const c = await boundAs(account);
    assert.equal(String((await delivers(c, 1))[0].message), 'left');
    await logged(l => l.delivery === left && l.outcome === 'done');
    [other, c, transmitter].forEach(x => x.close());
});

check('count=1000&over=1000: a flood of 1,000 replies over about a second, each once', async () => {
    const account = ownAccount();
    const client = await boundAs(account);
    const started = Date.now();
    const {deliveries} =
        await controlOk('reply', {account, text: 'flood', count: 1000, over: 1000});
    const got = await delivers(client, 1000);
    const took = Date.now() - started;
    assert.ok(took >= 900, `all came in ${took} ms`);
    assert.deepEqual(got.map(d => String(d.message)),
                     Array.from({length: 1000}, (_, i) => `flood ${i + 1}`));
    const flood = new Set(deliveries);
    await loggedAll(log => log.filter(l => l.outcome === 'done' && flood.has(l.delivery)).length ===
                           1000, 10000);
    await quiet(client);
    client.close();
});

check('the log marks as accepted only the whole answers with status 0', async () => {
    const log = readLog();
    const answers = scenario => log.filter(l => l.scenario === scenario && l.dir === 'out' &&
                                                l.command === 'submit_sm_resp');
    const table = [['throttle:2', [false, false, true]], ['qfull:1', [false, true]],
                   ['cut', [false]], ['badlen', [false]], ['badlen:huge', [false]],
                   ['wrong-seq', [false]], ['drop:1:fin', [true, true]], ['late:500', [true]]];
    for (const [scenario, accepted] of table)
        assert.deepEqual(answers(scenario).map(l => l.accepted), accepted, scenario);
    const dropped = log.filter(l => l.scenario === 'drop:1:rst' && l.command === 'submit_sm');
    assert.equal(dropped.length, 4, 'both parts of each connection reached the SMSC');
});

check('message ids are unique in the whole log; no password in any log', async () => {
    const ids = readLog().filter(l => l.message_id).map(l => l.message_id);
    assert.ok(ids.length >= 24);
    assert.equal(new Set(ids).size, ids.length);
    const logs = env('GATEWAY_LOGS');
    for (const name of fs.readdirSync(logs)) {
        const file = path.join(logs, name);
        if (fs.statSync(file).isFile())
            assert.ok(!fs.readFileSync(file, 'latin1').includes(password),
                      `${name} shows the password`);
    }
});

// The long texts and their log first, each scenario beside the others, the log's checks last.
async function main() {
    const results = [];
    const run = async ({name, run}) => {
        try {
            await run();
            results.push(`ok: ${name}`);
        } catch (error) {
            results.push(`FAILED: ${name}: ${error.message}`);
        }
    };
    const firstCount = routes.length + 2;
    const [first, rest, last] =
        [checks.slice(0, firstCount), checks.slice(firstCount, -2), checks.slice(-2)];
    for (const c of first) await run(c);
    await Promise.all(rest.map(run));
    for (const c of last) await run(c);
    const failed = results.filter(r => r.startsWith('FAILED')).length;
    console.log(results.join('\n'));
    console.log(`${results.length - failed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
}

main();
