// What the test SMSC sends of its own accord, as the fields of a deliver_sm: a delivery
// receipt for an accepted submit_sm, and a reply (a message from a phone to the account), in
// one part or many. smsc.js's header says what each option means.
'use strict';

// The receipt text's states, and the message_state TLV's value for each.
const RECEIPT_STATES = {ENROUTE: 1, DELIVRD: 2, EXPIRED: 3, DELETED: 4, UNDELIV: 5,
                        ACCEPTD: 6, UNKNOWN: 7, REJECTD: 8};
const RECEIPT_IDS = ['same', 'hex', 'dec', 'zeros'];
const RECEIPT_CARRIERS = ['both', 'text', 'tlv', 'junk', 'cut'];
const CODINGS = {'gsm': 0, 'latin1': 3, 'ucs2': 8, 'ucs2-lone': 8};
const SPLITS = {udh8: 6, udh16: 7, sar: 0, none: 0}; // octets of the UDH in each part
const MAX_MESSAGE = 254; // octets of a short_message
const LONE_SURROGATE = 0xd83d;

// A text that names no field of a receipt, with octets a C string or a text decoder trips on.
const JUNK = Buffer.concat([Buffer.from('delivered? ', 'latin1'), Buffer.from([0x00, 0xff, 0x1b]),
                            Buffer.from(' ok', 'latin1')]);

class Refusal extends Error {}

// "+DIGITS": international (TON 1, NPI 1, the digits); DIGITS: TON 0, NPI 1; else a name
// (alphanumeric, TON 5, NPI 0).
function address(text) {
    if (/^\+[0-9]{1,20}$/.test(text)) return {ton: 1, npi: 1, addr: text.slice(1)};
    if (/^[0-9]{1,20}$/.test(text)) return {ton: 0, npi: 1, addr: text};
    if (/^[ -~]{1,11}$/.test(text)) return {ton: 5, npi: 0, addr: text};
    throw new Refusal(`"${text}" is no address`);
}

// The text of a message after its UDH (esm_class 0x40).
function textOf(message, esmClass) {
    if (!(esmClass & 0x40) || message.length < 1) return message;
    return message.subarray(Math.min(1 + message[0], message.length));
}

// --- Receipts

// YYMMDDhhmm, in UTC.
const stamp = date => date.toISOString().replace(/\D/g, '').slice(2, 12);

// The receipt's id as the option asks: as the answer gave it, in hex or decimal without
// leading zeros, or with leading zeros to 10 characters.
function receiptId(answered, number, form) {
    if (form === 'hex') return number.toString(16).toUpperCase();
    if (form === 'dec') return String(number);
    if (form === 'zeros') return answered.padStart(10, '0');
    return answered;
}

function receiptText(id, state, submitted, done, original) {
    const delivered = state === 'DELIVRD';
    const head = `id:${id} sub:001 dlvrd:${delivered ? '001' : '000'} ` +
                 `submit date:${stamp(submitted)} done date:${stamp(done)} stat:${state} ` +
                 `err:${delivered ? '000' : '001'} text:`;
    return Buffer.concat([Buffer.from(head, 'latin1'), original.subarray(0, 20)]);
}

// The deliver_sm fields of a receipt for submit (the package's decoded submit_sm), answered
// with the id answered (number: its value); and what the log says of it.
function receipt(submit, answered, number, {state, id: form, carry}, submitted, done) {
    const id = receiptId(answered, number, form);
    const original = textOf(submit.short_message, submit.esm_class);
    const text = receiptText(id, state, submitted, done, original);
    const cutText = text.subarray(0, text.indexOf('dlvrd:') + 3);
    const message = {both: text, text, tlv: JUNK, junk: JUNK, cut: cutText}[carry];
    const pdu = {
        service_type: '', source_addr_ton: submit.dest_addr_ton,
        source_addr_npi: submit.dest_addr_npi, source_addr: submit.destination_addr,
        dest_addr_ton: submit.source_addr_ton, dest_addr_npi: submit.source_addr_npi,
        destination_addr: submit.source_addr, esm_class: 0x04, data_coding: 0,
        short_message: message,
    };
    if (carry === 'both' || carry === 'tlv')
        Object.assign(pdu, {receipted_message_id: id, message_state: RECEIPT_STATES[state]});
    const known = carry !== 'junk';
    return {pdu, info: {receipt_of: answered, receipt_id: known ? id : null,
                        receipt_state: known && carry !== 'cut' ? state : null}};
}

// --- Replies

// GSM 03.38's default alphabet, one septet to an octet; its extension table after ESC (0x1B).
const GSM = '@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1bÆæßÉ !"#¤%&\'()*+,-./0123456789:;<=>?' +
            '¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà';
const GSM_EXTENSION = {'\f': 0x0a, '^': 0x14, '{': 0x28, '}': 0x29, '\\': 0x2f, '[': 0x3c,
                       '~': 0x3d, ']': 0x3e, '|': 0x40, '€': 0x65};

// The text's octets in the coding, as units that a part never splits: a GSM escape pair, a
// UTF-16 surrogate pair.
function units(text, coding) {
    const characters = [...text];
    if (coding === 'gsm')
        return characters.map(c => {
            if (c in GSM_EXTENSION) return Buffer.from([0x1b, GSM_EXTENSION[c]]);
            const at = GSM.indexOf(c);
            if (at < 0 || c === '\x1b') throw new Refusal(`"${c}" is not in the GSM alphabet`);
            return Buffer.from([at]);
        });
    if (coding === 'latin1')
        return characters.map(c => {
            if (c.codePointAt(0) > 0xff) throw new Refusal(`"${c}" is not in Latin-1`);
            return Buffer.from(c, 'latin1');
        });
    const ucs2 = characters.map(c => Buffer.from(c, 'utf16le').swap16());
    if (coding === 'ucs2-lone') {
        const lone = Buffer.alloc(2);
        lone.writeUInt16BE(LONE_SURROGATE);
        ucs2.splice(Math.min(1, ucs2.length), 0, lone);
    }
    return ucs2;
}

// The units in runs of at most size octets.
function runs(pieces, size) {
    const result = [];
    let run = [], length = 0;
    for (const piece of pieces) {
        if (length + piece.length > size && run.length) {
            result.push(Buffer.concat(run));
            run = [];
            length = 0;
        }
        run.push(piece);
        length += piece.length;
    }
    if (run.length) result.push(Buffer.concat(run));
    return result;
}

// Octets of text in one SMS, and in each part of a long one (the UDH goes on air).
const singleSize = coding => coding === 'gsm' ? 160 : 140;
const partSize = (coding, split) =>
    coding === 'gsm' ? (split === 'udh16' ? 152 : 153) : (split === 'udh16' ? 133 : 134);

// The deliver_sm fields of each part of a reply; reference numbers the concatenation.
function replyParts({from, to, text, coding, split, size, reference}) {
    const source = address(from), destination = address(to);
    const pieces = units(text, coding);
    const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
    const single = size || (split === 'none' ? MAX_MESSAGE : singleSize(coding));
    const texts = total <= single ? [Buffer.concat(pieces)]
                                  : runs(pieces, size || partSize(coding, split));
    if (split === 'none' && texts.length > 1)
        throw new Refusal(`${total} octets do not fit in one short_message`);
    if (texts.length > 255) throw new Refusal(`${texts.length} parts: 255 at most`);
    const udhLength = texts.length > 1 ? SPLITS[split] : 0;
    if (Math.max(...texts.map(t => t.length)) + udhLength > MAX_MESSAGE)
        throw new Refusal(`a part is longer than ${MAX_MESSAGE} octets`);
    return texts.map((partText, i) => {
        const pdu = {
            service_type: '', source_addr_ton: source.ton, source_addr_npi: source.npi,
            source_addr: source.addr, dest_addr_ton: destination.ton,
            dest_addr_npi: destination.npi, destination_addr: destination.addr,
            esm_class: udhLength ? 0x40 : 0, data_coding: CODINGS[coding],
            short_message: Buffer.concat([udh(split, udhLength, reference, texts.length, i + 1),
                                          partText]),
        };
        if (texts.length > 1 && split === 'sar')
            Object.assign(pdu, {sar_msg_ref_num: reference & 0xffff,
                                sar_total_segments: texts.length, sar_segment_seqnum: i + 1});
        return {pdu, text: partText};
    });
}

// The concatenation UDH: IEI 0x00 (8-bit reference) or 0x08 (16-bit); none for one part.
function udh(split, length, reference, total, part) {
    if (!length) return Buffer.alloc(0);
    if (split === 'udh8') return Buffer.from([5, 0x00, 3, reference & 0xff, total, part]);
    return Buffer.from([6, 0x08, 4, (reference >> 8) & 0xff, reference & 0xff, total, part]);
}

// The text cut, or repeated and cut, to length characters (code points).
function sized(text, length) {
    const characters = [...text];
    if (length === null || characters.length === 0) return text;
    const result = [];
    for (let i = 0; i < length; i++) result.push(characters[i % characters.length]);
    return result.join('');
}

module.exports = {RECEIPT_STATES, RECEIPT_IDS, RECEIPT_CARRIERS, CODINGS, SPLITS, Refusal,
                  address, receipt, replyParts, sized};
