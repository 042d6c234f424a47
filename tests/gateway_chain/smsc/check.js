#!/usr/bin/env node
// Checks the test SMSC and the proxies in front of it as with-gateway.sh starts them, with a
// client of its own that writes every PDU octet by octet (not with the SMSC's package, whose
// decoding would hide a fault of its own): a long text to two numbers over TCP, TLS and the
// proxy's tunnels, every scenario once, then the log read back.
//   tests/gateway_chain/with-gateway.sh node tests/gateway_chain/smsc/check.js
// Prints one line per check, then "N passed, N failed"; fails when any check fails.
'use strict';

const assert = require('assert/strict');
const fs = require('fs');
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

const ID = {
    generic_nack: 0x80000000, bind_receiver: 0x01, bind_receiver_resp: 0x80000001,
    bind_transmitter: 0x02, bind_transmitter_resp: 0x80000002, submit_sm: 0x04,
    submit_sm_resp: 0x80000004, unbind: 0x06, unbind_resp: 0x80000006, bind_transceiver: 0x09,
    bind_transceiver_resp: 0x80000009, enquire_link: 0x15, enquire_link_resp: 0x80000015,
};
const STATUS = {ok: 0, invbndsts: 0x04, alybnd: 0x05, invpaswd: 0x0e, invsysid: 0x0f,
                msgqful: 0x14, invsystyp: 0x53, throttled: 0x58, invcmdid: 0x03};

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
const submitBody = (destination, message) => Buffer.concat([
    cstring(''), octets(5, 0), cstring('smsdesk'), octets(1, 1), cstring(destination),
    octets(0x40, 0, 0), cstring(''), cstring(''), octets(1, 0, 0, 0, message.length), message]);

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
function readLog() {
    const lines = fs.readFileSync(logFile, 'utf8').split('\n');
    lines.pop();
    return lines.map(line => JSON.parse(line));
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

// The SMSC's number for a plain TCP client's connection, by the client's port.
async function connOf(client) {
    const peer = `${client.socket.localAddress}:${client.socket.localPort}`;
    return (await logged(l => l.event === 'connect' && l.peer === peer)).conn;
}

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
