#!/usr/bin/env node
// A test SMSC on loopback for the SMPP gateway's tests, on the npm package smpp (server mode),
// over TCP and over TLS; tests/gateway_chain/with-gateway.sh starts it.
//   node smsc.js --port PORT [--tls-port PORT --cert FILE --key FILE] [--host 127.0.0.1]
//                --system-id ID --log FILE [--ready FILE] [--control-port PORT --number N]
// The account's password comes from the environment (SMSC_PASSWORD), not from the command
// line, which every process list shows. --ready names a file made once every port listens.
// --number is the account's own number, where replies go.
//
// An account is a system_id: the SMSC's own (--system-id), or it followed by "-" and a name of
// letters and digits, 15 characters at most in all ("smsdesk01-rc1"), with the same password:
// tests side by side each take one of their own, so that none gets another's receipts and
// replies. A bind (bind_transceiver, bind_transmitter or bind_receiver) with another
// system_id is answered ESME_RINVSYSID (0x0F), with the right one but another password
// ESME_RINVPASWD (0x0E); the SMSC closes the connection after a refused bind.
//
// The bind's system_type picks how the SMSC treats that connection (a scenario); several words
// join with commas. Counts are of the connection's own submit_sm, so tests side by side, each
// with its own connections, never meet. An SMPP 3.4 client sends at most 12 characters.
//   (empty)          accept every submit_sm; message ids in hex
//   ids:hex          message ids in hex, 8 digits with leading zeros ("0ABC0001")
//   ids:decimal      message ids in decimal ("180092929"); also ids:dec
//   throttle:N       answer ESME_RTHROTTLED (0x58) to the first N submit_sm, then accept
//   qfull:N          the same with ESME_RMSGQFUL (0x14)
//   late:MS          answer every submit_sm MS milliseconds after it came, as a provider
//                    does: several in flight wait side by side (not one after another), and
//                    their answers go in the order they came
//   refuse:D         answer every submit_sm to a destination_addr ending in the digit D with
//                    ESME_RINVDSTADR (0x0B)
//   stall-submit     never answer a submit_sm (enquire_link and unbind still are)
//   stall-bind       never answer the bind
//   cut              send the first half of the first submit_sm_resp, then close
//   cut-bind         send the first half of the bind_resp, then close
//   drop:N[:fin|:rst]  answer N submit_sm; at the next one close the connection without an
//                    answer: with a FIN (the default), or reset it (RST)
//   badlen[:N|:huge] answer the first submit_sm with command_length N (8 if not given; huge:
//                    0xFFFFFFFF) over the real answer's octets; the connection stays open
//   wrong-seq        answer the first submit_sm with a sequence number never sent, and never
//                    with its own
//   enquire          send an enquire_link right after the bind_resp, expecting its answer
//   unbind[:N]       send an unbind after N submit_sm are accepted (0, the default: right
//                    after the bind_resp), expecting unbind_resp; then close
//   unknown-cmd      send a command that SMPP has not (command_id 0x00000077) after the
//                    bind_resp, expecting generic_nack
// Any other word is answered ESME_RINVSYSTYP (0x53). The client has ANSWER_DEADLINE_MS to
// answer the SMSC's own requests; else the log says "no-answer" (and an unbind closes).
//
// Receipts and replies (deliver_sm) are of an account; an account gets none but those its
// control commands ask for. Each goes to one of the account's binds that receive
// (bind_transceiver, bind_receiver), in turn (a round robin). An account with none keeps them,
// and pushes them in order to its next bind, right after the bind_resp (and after what a
// scenario sends first). The client has DELIVER_DEADLINE_MS (5000; deadline=MS) to answer
// each: a deliver_sm_resp with status 0 takes it; any other status, another answer (a
// generic_nack), none in time, or the end of the connection first keeps it for the account's
// next bind, or with retry=MS delivers it again MS later to the account's bind in turn.
//
// The control port (--control-port): POST http://127.0.0.1:PORT/COMMAND, the parameters in
// the query or in a form body (application/x-www-form-urlencoded), percent-encoded: a "+"
// stays a "+" (a number's), a space is %20. Each at most once; an unknown one is refused. The
// answer: 200 and a JSON object; 400 for a bad parameter ({"error":"why"}); 404 for no such
// command; 405 for a method but POST; 500 for a fault of the SMSC's. Every command takes
// account=SYSTEM_ID (default the SMSC's own).
//   receipts     from now on, each accepted submit_sm of the account whose registered_delivery
//                asks for one (1; 2: for a state but DELIVRD) gets a receipt: a deliver_sm with
//                esm_class 0x04 from the submit_sm's destination to its source, data_coding 0,
//                the text "id:ID sub:001 dlvrd:001 submit date:YYMMDDhhmm done
//                date:YYMMDDhhmm stat:STATE err:000 text:" and the first 20 octets of the
//                submit_sm's text (after its UDH); dlvrd:000 and err:001 for a state but
//                DELIVRD; the dates in UTC. Parameters:
//     state=S    DELIVRD (the default), EXPIRED, UNDELIV, REJECTD, UNKNOWN, ENROUTE, DELETED,
//                ACCEPTD; message_state 2, 3, 5, 8, 7, 1, 4, 6
//     id=F       same: as submit_sm_resp gave it (the default); hex: its number in hex without
//                leading zeros ("ABC0001"); dec: in decimal ("180092929"); zeros: as given,
//                with leading zeros to 10 characters ("000ABC0001")
//     carry=C    both: the TLVs receipted_message_id (the id as id= says) and message_state,
//                and the text (the default); text: the text only; tlv: the TLVs, and a text
//                that names no field ("delivered? ", octets 00 FF 1B, " ok"); junk: that text
//                only; cut: the text only, cut off within "dlvrd" (no stat:)
//     when=W     after: after the submit_sm_resp, to the account's bind in turn (the
//                default); early: before it, on the submit_sm's own connection when it
//                receives (else to the account's bind in turn); next-bind: kept for the
//                account's next bind
//     delay=MS   with when=after: MS later (the connection may have closed by then)
//     times=N    the same receipt N times (a provider repeating it), each a delivery of its own
//     retry=MS, deadline=MS   as above, for each receipt
//   no-receipts  no more receipts for the account's submit_sm
//   reply        a reply from a phone to the account, esm_class 0 (0x40 with a UDH).
//                Answers {"replies":[R...],"deliveries":[D...]}: the numbers its log lines
//                have. Parameters:
//     from=A, to=A  its source (default +40700000009) and destination (default --number):
//                "+DIGITS" is TON 1 NPI 1 and the digits; DIGITS TON 0 NPI 1; else a name,
//                TON 5 NPI 0
//     text=T     (UTF-8) default "A reply from the test SMSC."; length=N: T cut, or repeated
//                and cut, to N characters
//     coding=C   gsm: data_coding 0, GSM 03.38, a septet to an octet, "€[]{}|^~\" and form
//                feed as escape pairs (the default); latin1: 3; ucs2: 8, UTF-16 big endian;
//                ucs2-lone: 8, with a lone high surrogate (D83D) after the first character.
//                A character the coding has not is refused.
//     split=S    a text longer than one SMS (160 octets in gsm, 140 in the others) goes in
//                parts of 153 (gsm) or 134 octets: udh8: a UDH with an 8-bit reference
//                (05 00 03 REF TOTAL PART; the default); udh16: a 16-bit reference
//                (06 08 04 REF REF TOTAL PART; 152 or 133 octets); sar: no UDH, the TLVs
//                sar_msg_ref_num, sar_total_segments, sar_segment_seqnum; none: one
//                short_message, up to 254 octets. A part never splits an escape or a surrogate
//                pair; 255 parts at most (length=63000&size=248: 255 parts, 61.5 KiB in all;
//                length=64770&size=254&split=sar: 63.25 KiB)
//     size=N     the octets of text in one SMS and in each part, up to 254 less the UDH
//     ref=N      the reference (default a new one: from 1 to 255 for udh8, above 255 else)
//     count=N    N replies, each with " I" after its text (I from 1); over=MS: spread evenly
//                over MS (count=1000&over=1000: a flood)
//     when=W     now: to the account's bind in turn, all the parts of a reply to one bind, or
//                kept when it has none (the default); next-bind: kept for its next bind
//     retry=MS, deadline=MS   as above, for each part
//   session      the SMSC's own request to each of the account's binds now: do=enquire (an
//                enquire_link, the default), unbind (an unbind, then it closes), close (the
//                connection closed, a FIN) or reset (an RST). Answers {"binds":N}: how many.
//
// The log: one JSON line per PDU received ("dir":"in") and sent ("dir":"out"), in the order it
// happened, written before the PDU is acted on or sent. A reader takes only the lines that end
// in a newline: the last one may still be being written. Keys come in this order:
//   time, conn (the connection's number, from 1), transport ("tcp" or "tls"), scenario (the
//   bound system_type, "" before), dir, command, status, sequence, then the PDU's fields:
//   binds: system_id, system_type, interface_version, password ("right" or "wrong", never
//   the password); submit_sm: service_type, source_addr_ton, source_addr_npi, source_addr,
//   dest_addr_ton, dest_addr_npi, destination_addr, esm_class, data_coding,
//   registered_delivery, sm_length, udh_ref, udh_total, udh_part (the UDH's concatenation,
//   8- or 16-bit reference; null without one), short_message (hex, the UDH included),
//   message_payload (hex, only when the TLV came); submit_sm_resp: accepted (true only for a
//   whole answer with status 0 to the request's own sequence), message_id (when there is one),
//   then the request's destination_addr, udh_ref, udh_total, udh_part; a deliver_sm of the
//   SMSC's: delivery (its number, the same at each attempt), attempt (from 1), kind
//   ("receipt" or "reply"), source_addr_ton, source_addr_npi, source_addr, dest_addr_ton,
//   dest_addr_npi, destination_addr, esm_class, data_coding, sm_length, udh_ref, udh_total,
//   udh_part, sar_msg_ref_num, sar_total_segments, sar_segment_seqnum (when sent),
//   short_message (hex), receipted_message_id, message_state (when sent), then a receipt's
//   receipt_of (the message_id of the submit_sm_resp), receipt_id (the id it carries; null for
//   carry=junk), receipt_state (the state it carries; null for junk and cut), or a reply's
//   reply (its number, the same in all its parts) and text (hex: the part's text, no UDH);
//   a response to the SMSC's own request: answers (the command it answers; null for a
//   sequence never sent, or one answered already or past the deadline), and for a deliver_sm
//   delivery, kind, outcome ("done", or "again");
//   a PDU of an unknown command: command_id ("0x00000077"); note: what a scenario changed.
// Other lines have "event" in place of dir: listening (port), connect (peer: the client's
// address and port, "127.0.0.1:PORT"), close (by "client" or "smsc", how "fin" or "rst"),
// error (message), tls-error (message: a handshake that failed), no-answer (command,
// sequence, and a deliver_sm's delivery), unsent (command, sequence: the connection closed
// first), kept (account, delivery, kind, why: "no bind", "next bind", "answered 0x00000064",
// "no answer" or "closed"; until: "next bind" or "MS ms"), control (transport "control":
// command, answer (the HTTP status), then params or error).
// Numbers are decimal. The parts that reached the SMSC are the "in" submit_sm lines; those it
// accepted, the "out" submit_sm_resp lines with "accepted":true (by destination_addr and
// udh_part). A receipt or reply the client took is an "in" deliver_sm_resp line with
// "outcome":"done" (by delivery).
'use strict';

const fs = require('fs');
const smpp = require('smpp');
const {Refusal, receipt} = require('./messages.js');
const {serveControl} = require('./control.js');

const ANSWER_DEADLINE_MS = 2000;
const DELIVER_DEADLINE_MS = 5000;
const UNKNOWN_COMMAND_ID = 0x00000077;
const FIRST_MESSAGE_ID = 0x0abc0000;

// The package decodes short_message and message_payload into text by data_coding; the log
// must show the octets the client sent.
smpp.commands.submit_sm.params.short_message = {type: smpp.types.buffer};
smpp.commands.deliver_sm.params.short_message = {type: smpp.types.buffer};
delete smpp.tlvs.message_payload.filter;

// The package reads a command_length under 16 (shorter than the header) as a PDU to come, and
// then waits for it forever or loses the stream's framing: refuse it as the error it is.
const commandLength = smpp.PDU.commandLength;
smpp.PDU.commandLength = function (stream) {
    const length = commandLength(stream);
    if (length !== false && length < 16)
        throw new Error(`command_length ${length} is shorter than a PDU's header`);
    return length;
};

function readOptions(argv) {
    const options = {host: '127.0.0.1'};
    for (let i = 2; i < argv.length; i += 2) {
        if (!argv[i].startsWith('--') || i + 1 >= argv.length)
            fail(`unexpected argument ${argv[i]}`);
        options[argv[i].slice(2)] = argv[i + 1];
    }
    for (const name of ['port', 'system-id', 'log'])
        if (!options[name]) fail(`--${name} is missing`);
    if (options['tls-port'] && !(options.cert && options.key))
        fail('--tls-port needs --cert and --key');
    options.password = process.env.SMSC_PASSWORD || '';
    return options;
}

function fail(message) {
    process.stderr.write(`smsc: ${message}\n`);
    process.exit(1);
}

// Written at once, so that a line is in the file before the client sees what it tells of.
function openLog(file) {
    const fd = fs.openSync(file, 'a');
    return entry =>
        fs.writeSync(fd, JSON.stringify({time: new Date().toISOString(), ...entry}) + '\n');
}

// --- Scenarios

function defaultScenario() {
    return {ids: 'hex', throttled: 0, throttleStatus: 0, lateMs: 0, stallSubmit: false,
            stallBind: false, cut: false, cutBind: false, drop: null, badLength: null,
            wrongSeq: false, enquire: false, unbindAfter: null, unknownCommand: false,
            refusedDigit: null};
}

const isCount = text => /^[0-9]{1,9}$/.test(text || '');

// Each word of a system_type: sets its part of the scenario; false when its arguments are bad.
const scenarioWords = {
    'ids': (s, [format]) => {
        if (!['hex', 'decimal', 'dec'].includes(format)) return false;
        s.ids = format === 'hex' ? 'hex' : 'decimal';
        return true;
    },
    'throttle': (s, [count]) => isCount(count) && Object.assign(s, {
        throttled: Number(count), throttleStatus: smpp.ESME_RTHROTTLED}),
    'qfull': (s, [count]) => isCount(count) && Object.assign(s, {
        throttled: Number(count), throttleStatus: smpp.ESME_RMSGQFUL}),
    'refuse': (s, [digit, ...rest]) => /^[0-9]$/.test(digit || '') && rest.length === 0 &&
        Object.assign(s, {refusedDigit: digit}),
    'late': (s, [ms]) => isCount(ms) && Object.assign(s, {lateMs: Number(ms)}),
    'stall-submit': (s, args) => args.length === 0 && Object.assign(s, {stallSubmit: true}),
    'stall-bind': (s, args) => args.length === 0 && Object.assign(s, {stallBind: true}),
    'cut': (s, args) => args.length === 0 && Object.assign(s, {cut: true}),
    'cut-bind': (s, args) => args.length === 0 && Object.assign(s, {cutBind: true}),
    'drop': (s, [after, how = 'fin', ...rest]) =>
        isCount(after) && ['fin', 'rst'].includes(how) && rest.length === 0 &&
        Object.assign(s, {drop: {after: Number(after), how}}),
    'badlen': (s, [value = '8', ...rest]) =>
        (isCount(value) || value === 'huge') && rest.length === 0 &&
        Object.assign(s, {badLength: value === 'huge' ? 0xffffffff : Number(value)}),
    'wrong-seq': (s, args) => args.length === 0 && Object.assign(s, {wrongSeq: true}),
    'enquire': (s, args) => args.length === 0 && Object.assign(s, {enquire: true}),
    'unbind': (s, [after = '0', ...rest]) =>
        isCount(after) && rest.length === 0 && Object.assign(s, {unbindAfter: Number(after)}),
    'unknown-cmd': (s, args) => args.length === 0 && Object.assign(s, {unknownCommand: true}),
};

// The scenario a system_type names, or null when a word is unknown or its arguments are bad.
function parseScenario(systemType) {
    const scenario = defaultScenario();
    for (const word of systemType.split(',').filter(Boolean)) {
        const [name, ...args] = word.split(':');
        const apply = scenarioWords[name];
        if (!apply || !apply(scenario, args)) return null;
    }
    return scenario;
}

// --- What the log shows of a PDU

let lastMessageId = FIRST_MESSAGE_ID;
function nextMessageId(format) {
    lastMessageId += 1;
    return format === 'decimal' ? String(lastMessageId)
                                : lastMessageId.toString(16).toUpperCase().padStart(8, '0');
}

// The concatenation element of the UDH at the start of short_message: IEI 0x00 (8-bit
// reference) or 0x08 (16-bit reference).
function concatenation(message, esmClass) {
    const none = {udh_ref: null, udh_total: null, udh_part: null};
    if (!(esmClass & 0x40) || message.length < 1) return none;
    const end = Math.min(1 + message[0], message.length);
    for (let at = 1; at + 2 <= end;) {
        const iei = message[at], length = message[at + 1], data = message.subarray(at + 2, end);
        if (iei === 0x00 && length === 3 && data.length >= 3)
            return {udh_ref: data[0], udh_total: data[1], udh_part: data[2]};
        if (iei === 0x08 && length === 4 && data.length >= 4)
            return {udh_ref: data.readUInt16BE(0), udh_total: data[2], udh_part: data[3]};
        at += 2 + length;
    }
    return none;
}

function submitFields(pdu) {
    const message = Buffer.isBuffer(pdu.short_message) ? pdu.short_message : Buffer.alloc(0);
    const fields = {
        service_type: pdu.service_type, source_addr_ton: pdu.source_addr_ton,
        source_addr_npi: pdu.source_addr_npi, source_addr: pdu.source_addr,
        dest_addr_ton: pdu.dest_addr_ton, dest_addr_npi: pdu.dest_addr_npi,
        destination_addr: pdu.destination_addr, esm_class: pdu.esm_class,
        data_coding: pdu.data_coding, registered_delivery: pdu.registered_delivery,
        sm_length: message.length, ...concatenation(message, pdu.esm_class),
        short_message: message.toString('hex'),
    };
    if (Buffer.isBuffer(pdu.message_payload))
        fields.message_payload = pdu.message_payload.toString('hex');
    return fields;
}

// What an answer to this submit_sm repeats of it, so that a test reads one line per answer.
function requestOf(fields) {
    const {destination_addr, udh_ref, udh_total, udh_part} = fields;
    return {destination_addr, udh_ref, udh_total, udh_part};
}

// The fields of a submit_sm_resp's line: accepted only when it is whole and to the right
// sequence.
function answerFields(response, request, accepted, note) {
    const {message_id} = response;
    return {accepted: accepted && response.command_status === 0, message_id, ...request,
            ...(note ? {note} : {})};
}

function receivedFields(pdu, password) {
    if (pdu.command.startsWith('bind_') && !pdu.isResponse())
        return {system_id: pdu.system_id, system_type: pdu.system_type,
                interface_version: pdu.interface_version,
                password: pdu.password === password ? 'right' : 'wrong'};
    if (pdu.command === 'submit_sm') return submitFields(pdu);
    if (pdu.command === 'unknown') return {command_id: hex(pdu.command_id)};
    return {};
}

const hex = id => '0x' + id.toString(16).padStart(8, '0');

// What the log shows of a deliver_sm of the SMSC's own.
function deliverFields(pdu) {
    const message = pdu.short_message;
    const fields = {
        source_addr_ton: pdu.source_addr_ton, source_addr_npi: pdu.source_addr_npi,
        source_addr: pdu.source_addr, dest_addr_ton: pdu.dest_addr_ton,
        dest_addr_npi: pdu.dest_addr_npi, destination_addr: pdu.destination_addr,
        esm_class: pdu.esm_class, data_coding: pdu.data_coding, sm_length: message.length,
        ...concatenation(message, pdu.esm_class),
    };
    for (const name of ['sar_msg_ref_num', 'sar_total_segments', 'sar_segment_seqnum'])
        if (name in pdu) fields[name] = pdu[name];
    fields.short_message = message.toString('hex');
    for (const name of ['receipted_message_id', 'message_state'])
        if (name in pdu) fields[name] = pdu[name];
    return fields;
}

// --- Accounts: who may bind, and what waits for a bind

// The SMSC's own system_id, or it with "-" and a name of letters and digits, 15 characters at
// most in all.
function isAccount(systemId, own) {
    if (systemId === own) return true;
    return systemId.startsWith(own + '-') && systemId.length <= 15 &&
           /^[A-Za-z0-9]+$/.test(systemId.slice(own.length + 1));
}

class Account {
    constructor(name) {
        this.name = name;
        this.binds = [];      // its connections, in the order they bound
        this.turn = 0;        // the round robin over those that receive
        this.waiting = [];    // deliveries kept for its next bind
        this.receipts = null; // how its accepted submit_sm get receipts; none by default
    }

    nextReceiver() {
        const receivers = this.binds.filter(conn => conn.receives());
        return receivers.length ? receivers[this.turn++ % receivers.length] : null;
    }
}

// Every account, and every deliver_sm that the SMSC makes of its own: a receipt or a reply's
// part (a delivery, numbered from 1, its number the same at each attempt).
class Accounts {
    constructor(options, record) {
        Object.assign(this, {record, ownAccount: options['system-id'],
                             number: options.number || '', deliverDeadlineMs: DELIVER_DEADLINE_MS});
        this.accounts = new Map();
        this.deliveries = 0;
        this.replies = 0;
        this.references = 0;
    }

    // The account of a bind's system_id; null when the SMSC has none such.
    named(systemId) {
        if (!isAccount(systemId, this.ownAccount)) return null;
        if (!this.accounts.has(systemId)) this.accounts.set(systemId, new Account(systemId));
        return this.accounts.get(systemId);
    }

    accountNamed(systemId) {
        const account = this.named(systemId);
        if (!account) throw new Refusal(`account: ${systemId} is none of the SMSC's`);
        return account;
    }

    delivery(account, kind, pdu, info, {retryMs = null, deadlineMs = DELIVER_DEADLINE_MS}) {
        return {account, delivery: ++this.deliveries, kind, pdu, info, attempts: 0, retryMs,
                deadlineMs};
    }

    // A reply's parts as deliveries, each with the reply's number and its own text.
    reply(account, parts, again) {
        const reply = ++this.replies;
        return parts.map(({pdu, text}) => this.delivery(
            account, 'reply', pdu, {reply, text: text.toString('hex')}, again));
    }

    // References of concatenated replies: 8-bit ones from 1; 16-bit ones above 255.
    nextReference(split) {
        const reference = this.references++ % 255 + 1;
        return split === 'udh8' ? reference : 0x4200 + reference;
    }

    // The receipts for an accepted submit_sm (none when the account asks for none, or the
    // submit_sm for none); registered_delivery 2 asks only for those of a failure.
    receiptsFor(conn, submit, answered, number) {
        const policy = conn.account.receipts;
        const asked = submit.registered_delivery & 0x03;
        if (!policy || !(asked === 1 || (asked === 2 && policy.state !== 'DELIVRD'))) return [];
        const now = new Date();
        const {pdu, info} = receipt(submit, answered, number, policy, now, now);
        return Array.from({length: policy.times},
                          () => this.delivery(conn.account, 'receipt', pdu, info, policy));
    }

    // To the bind via when it still receives, else to the account's next in turn, else kept.
    deliver(item, via = null) {
        const conn = via && via.receives() ? via : item.account.nextReceiver();
        if (conn) conn.deliver(item);
        else this.keep(item, 'no bind');
    }

    // A reply's parts, all to one bind.
    deliverTogether(items) {
        const conn = items[0].account.nextReceiver();
        for (const item of items) this.deliver(item, conn);
    }

    keep(item, why, conn = null) {
        item.account.waiting.push(item);
        this.logKept(item, why, 'next bind', conn);
    }

    // After a refusal, no answer, or the end of its connection: again after the delivery's
    // retry delay, or at the account's next bind.
    again(item, why, conn) {
        if (item.retryMs === null) return this.keep(item, why, conn);
        this.logKept(item, why, `${item.retryMs} ms`, conn);
        setTimeout(() => this.deliver(item), item.retryMs);
    }

    logKept(item, why, until, conn) {
        const entry = {event: 'kept', account: item.account.name, delivery: item.delivery,
                       kind: item.kind, why, until};
        if (conn) conn.log(entry);
        else this.record({conn: null, transport: null, ...entry});
    }

    // What waited for the account, to a bind that has just been made.
    bound(conn) {
        conn.account.binds.push(conn);
        if (!conn.receives()) return;
        for (const item of conn.account.waiting.splice(0)) conn.deliver(item);
    }

    // The end of a bind: what it had not answered goes again.
    left(conn) {
        if (!conn.account) return;
        conn.account.binds = conn.account.binds.filter(c => c !== conn);
        for (const {item} of conn.pending.values())
            if (item) this.again(item, 'closed', conn);
        conn.pending.clear();
    }
}

// --- A connection

class Connection {
    constructor(session, transport, id, options, record, accounts) {
        Object.assign(this, {session, transport, id, options, record, accounts});
        this.socket = session.socket;
        this.systemType = '';
        this.scenario = null;
        this.bound = false;
        this.account = null;
        this.unbinding = false; // the SMSC sent an unbind
        this.submits = 0;   // submit_sm received while bound
        this.accepted = 0;  // of them accepted
        this.sequence = 0;  // of the SMSC's own requests
        this.pending = new Map(); // sequence -> {command, timer, item (a deliver_sm's)}
        this.closedBy = null;
    }

    log(entry) {
        const {id, transport, systemType} = this;
        this.record({conn: id, transport, scenario: systemType, ...entry});
    }

    logPdu(dir, pdu, fields) {
        this.log({dir, command: pdu.command, status: pdu.command_status,
                  sequence: pdu.sequence_number, ...fields});
    }

    send(pdu, fields = {}) {
        if (!this.socket.writable)
            return this.log({event: 'unsent', command: pdu.command, sequence: pdu.sequence_number});
        this.logPdu('out', pdu, fields);
        this.session.send(pdu);
    }

    // Octets of our own making: a PDU cut short, a false command_length, an unknown command.
    sendRaw(command, status, sequence, octets, fields) {
        if (!this.socket.writable) return this.log({event: 'unsent', command, sequence});
        this.log({dir: 'out', command, status, sequence, ...fields});
        this.socket.write(octets);
    }

    // A request of the SMSC's own, whose answer the client owes within the deadline.
    request(command) {
        const pdu = new smpp.PDU(command, {sequence_number: ++this.sequence});
        if (command === 'unbind') this.unbinding = true;
        this.expect(pdu.sequence_number, command);
        this.send(pdu);
    }

    // Bound to receive, and neither closing nor unbinding.
    receives() {
        return this.bound && this.mode !== 'transmitter' && !this.closedBy && !this.unbinding &&
               this.socket.writable;
    }

    // A receipt or reply, whose answer the client owes within the delivery's deadline.
    deliver(item) {
        item.attempts += 1;
        const pdu = new smpp.PDU('deliver_sm', {...item.pdu, sequence_number: ++this.sequence});
        this.expect(pdu.sequence_number, 'deliver_sm', item);
        this.send(pdu, {delivery: item.delivery, attempt: item.attempts, kind: item.kind,
                        ...deliverFields(item.pdu), ...item.info});
    }

    requestUnknownCommand() {
        const sequence = ++this.sequence;
        const octets = Buffer.alloc(16);
        [16, UNKNOWN_COMMAND_ID, 0, sequence].forEach(
            (value, i) => octets.writeUInt32BE(value, i * 4));
        this.expect(sequence, 'unknown');
        this.sendRaw('unknown', 0, sequence, octets, {command_id: hex(UNKNOWN_COMMAND_ID)});
    }

    expect(sequence, command, item = null) {
        const timer = setTimeout(() => {
            this.pending.delete(sequence);
            this.log({event: 'no-answer', command, sequence,
                      ...(item ? {delivery: item.delivery} : {})});
            if (command === 'unbind') this.close();
            if (item) this.accounts.again(item, 'no answer', this);
        }, item ? item.deadlineMs : ANSWER_DEADLINE_MS);
        this.pending.set(sequence, {command, timer, item});
    }

    // The answered request ({command, item}); null for a sequence not awaited (never sent,
    // answered already, or past the deadline).
    answered(pdu) {
        const request = this.pending.get(pdu.sequence_number);
        if (!request) return null;
        clearTimeout(request.timer);
        this.pending.delete(pdu.sequence_number);
        return request;
    }

    close(how = 'fin') {
        if (this.closedBy) return;
        this.closedBy = 'smsc';
        this.how = how;
        this.session.pause(); // what the client sends after this is not acted on
        for (const {timer} of this.pending.values()) clearTimeout(timer);
        // A TLS socket resets through the TCP socket beneath it.
        if (how === 'rst') (this.socket._parent || this.socket).resetAndDestroy();
        else this.socket.end();
    }

    // The first half of an answer, then the end of the connection.
    cut(pdu, request) {
        const octets = pdu.toBuffer();
        const half = octets.subarray(0, Math.floor(octets.length / 2));
        const note = `cut after ${half.length} of ${octets.length} octets`;
        const fields = request ? answerFields(pdu, request, false, note) : {note};
        this.sendRaw(pdu.command, pdu.command_status, pdu.sequence_number, half, fields);
        this.close();
    }
}

// --- What the SMSC does with each PDU

function onBind(conn, pdu) {
    const {options} = conn;
    let status = 0, scenario = null;
    if (conn.bound) status = smpp.ESME_RALYBND;
    else if (!conn.accounts.named(pdu.system_id)) status = smpp.ESME_RINVSYSID;
    else if (pdu.password !== options.password) status = smpp.ESME_RINVPASWD;
    else if (!(scenario = parseScenario(pdu.system_type))) status = smpp.ESME_RINVSYSTYP;
    const response = pdu.response({command_status: status, system_id: 'smsc'});
    if (status) {
        conn.send(response);
        if (status !== smpp.ESME_RALYBND) conn.close();
        return;
    }
    conn.systemType = pdu.system_type;
    conn.scenario = scenario;
    if (scenario.stallBind) return;
    if (scenario.cutBind) return conn.cut(response);
    conn.bound = true;
    conn.mode = pdu.command.slice('bind_'.length);
    conn.account = conn.accounts.named(pdu.system_id);
    conn.send(response);
    if (scenario.enquire) conn.request('enquire_link');
    if (scenario.unknownCommand) conn.requestUnknownCommand();
    if (scenario.unbindAfter === 0) conn.request('unbind');
    conn.accounts.bound(conn);
}

function onSubmit(conn, pdu, fields) {
    const request = requestOf(fields);
    if (!conn.bound || conn.mode === 'receiver') {
        const response = pdu.response({command_status: smpp.ESME_RINVBNDSTS});
        return conn.send(response, answerFields(response, request, false));
    }
    const s = conn.scenario;
    const count = ++conn.submits;
    if (s.drop && count > s.drop.after) return conn.close(s.drop.how);
    if (s.stallSubmit) return;
    const refused = s.refusedDigit !== null && String(pdu.destination_addr).endsWith(s.refusedDigit);
    const status = refused ? smpp.ESME_RINVDSTADR : count <= s.throttled ? s.throttleStatus : 0;
    const response = pdu.response(status ? {command_status: status}
                                         : {message_id: nextMessageId(s.ids)});
    const idNumber = lastMessageId;
    if (count === 1 && s.cut) return conn.cut(response, request);
    if (count === 1 && s.badLength !== null)
        return sendBadLength(conn, response, s.badLength, request);
    let note;
    if (count === 1 && s.wrongSeq) {
        response.sequence_number = (pdu.sequence_number + 0x40000000) & 0x7fffffff;
        note = `answers sequence ${pdu.sequence_number}`;
    }
    const receipts = status === 0 && !note
        ? conn.accounts.receiptsFor(conn, pdu, response.message_id, idNumber) : [];
    const policy = receipts.length ? conn.account.receipts : {};
    if (policy.when === 'early') receipts.forEach(item => conn.accounts.deliver(item, conn));
    const answer = () => {
        conn.send(response, answerFields(response, request, !note, note));
        if (policy.when === 'after') sendReceipts(conn.accounts, receipts, policy.delayMs);
        if (policy.when === 'next-bind')
            receipts.forEach(item => conn.accounts.keep(item, 'next bind'));
        if (status === 0 && !note && ++conn.accepted === s.unbindAfter) conn.request('unbind');
    };
    if (s.lateMs) setTimeout(answer, s.lateMs);
    else answer();
}

// Receipts after the answer: at once, or after the account's delay.
function sendReceipts(accounts, receipts, delayMs) {
    const send = () => receipts.forEach(item => accounts.deliver(item));
    if (delayMs) setTimeout(send, delayMs);
    else send();
}

function sendBadLength(conn, response, value, request) {
    const octets = response.toBuffer();
    const note = `command_length ${value} on ${octets.length} octets`;
    octets.writeUInt32BE(value, 0);
    conn.sendRaw(response.command, response.command_status, response.sequence_number, octets,
                 answerFields(response, request, false, note));
}

function onPdu(conn, pdu) {
    if (conn.closedBy) return;
    const fields = receivedFields(pdu, conn.options.password);
    if (pdu.isResponse()) {
        const request = conn.answered(pdu);
        const item = request && request.item;
        const taken = pdu.command === 'deliver_sm_resp' && pdu.command_status === 0;
        conn.logPdu('in', pdu, {...fields, answers: request ? request.command : null,
                                ...(item ? {delivery: item.delivery, kind: item.kind,
                                            outcome: taken ? 'done' : 'again'} : {})});
        if (item && !taken) conn.accounts.again(item, `answered ${hex(pdu.command_status)}`, conn);
        if (pdu.command === 'unbind_resp') conn.close();
        return;
    }
    conn.logPdu('in', pdu, fields);
    if (pdu.command.startsWith('bind_')) return onBind(conn, pdu);
    if (pdu.command === 'submit_sm') return onSubmit(conn, pdu, fields);
    if (pdu.command === 'enquire_link') return conn.send(pdu.response());
    if (pdu.command === 'unbind') {
        conn.send(pdu.response());
        return conn.close();
    }
    if (pdu.command === 'unknown') return conn.send(pdu.response()); // generic_nack
    conn.send(pdu.response({command_status: smpp.ESME_RINVCMDID}));
}

// --- The servers

function serve(options, record) {
    let connections = 0;
    const accounts = new Accounts(options, record);
    const onSession = transport => session => {
        const conn = new Connection(session, transport, ++connections, options, record,
                                    accounts);
        const {remoteAddress, remotePort} = conn.socket;
        conn.log({event: 'connect', peer: `${remoteAddress}:${remotePort}`});
        session.on('pdu', pdu => onPdu(conn, pdu));
        session.on('error', error => {
            conn.log({event: 'error', message: error.message});
            if (!conn.closedBy) {
                conn.closedBy = error.code ? 'client' : 'smsc';
                conn.how = error.code === 'ECONNRESET' ? 'rst' : 'fin';
            }
            conn.socket.destroy();
        });
        session.on('close', () => {
            for (const {timer} of conn.pending.values()) clearTimeout(timer);
            conn.log({event: 'close', by: conn.closedBy || 'client', how: conn.how || 'fin'});
            accounts.left(conn);
        });
    };
    const tcp = smpp.createServer(onSession('tcp'));
    const servers = [listen(tcp, options.port, 'tcp', options, record)];
    if (options['tls-port']) {
        const tls = smpp.createServer({key: fs.readFileSync(options.key),
                                       cert: fs.readFileSync(options.cert)}, onSession('tls'));
        tls.on('tlsClientError', error =>
            record({conn: null, transport: 'tls', event: 'tls-error', message: error.message}));
        servers.push(listen(tls, options['tls-port'], 'tls', options, record));
    }
    if (options['control-port'])
        servers.push(listen(serveControl(accounts, record), options['control-port'], 'control',
                            options, record));
    Promise.all(servers).then(() => {
        if (options.ready) fs.writeFileSync(options.ready, `${process.pid}\n`);
    });
}

function listen(server, port, transport, options, record) {
    return new Promise(resolve => {
        server.on('error', error => fail(`${transport} port ${port}: ${error.message}`));
        server.listen(Number(port), options.host, () => {
            record({conn: null, transport, event: 'listening', port: Number(port)});
            resolve();
        });
    });
}

const options = readOptions(process.argv);
serve(options, openLog(options.log));
