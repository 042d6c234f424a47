// The test SMSC's control port: plain HTTP on loopback, for a test to ask for receipts and
// replies after the bind. smsc.js's header lists the commands and their parameters.
'use strict';

const http = require('http');
const {RECEIPT_STATES, RECEIPT_IDS, RECEIPT_CARRIERS, CODINGS, SPLITS, Refusal,
       replyParts, sized} = require('./messages.js');

const MAX_BODY = 1 << 20;
const TICK_MS = 10;

// A request's parameters: each once, each known to its command. Values are percent-encoded;
// a "+" stays a "+" (a number's), a space is %20.
class Params {
    constructor(...encoded) {
        this.values = new Map();
        this.used = new Set();
        for (const pair of encoded.join('&').split('&').filter(Boolean)) {
            const at = pair.indexOf('=');
            const [name, value] = at < 0 ? [pair, ''] : [pair.slice(0, at), pair.slice(at + 1)];
            const decode = text => {
                try { return decodeURIComponent(text); }
                catch { throw new Refusal(`${name}: bad percent-encoding`); }
            };
            if (this.values.has(decode(name))) throw new Refusal(`${name} given twice`);
            this.values.set(decode(name), decode(value));
        }
    }

    text(name, fallback) {
        this.used.add(name);
        return this.values.has(name) ? this.values.get(name) : fallback;
    }

    choice(name, allowed, fallback) {
        const value = this.text(name, fallback);
        if (!allowed.includes(value)) throw new Refusal(`${name}: one of ${allowed.join(' ')}`);
        return value;
    }

    count(name, fallback, min = 0, max = 1e9) {
        const value = this.text(name, null);
        if (value === null) return fallback;
        if (!/^[0-9]{1,10}$/.test(value) || Number(value) < min || Number(value) > max)
            throw new Refusal(`${name}: a number from ${min} to ${max}`);
        return Number(value);
    }

    // Refuses a parameter that the command did not read (a typing error in a test).
    done() {
        for (const name of this.values.keys())
            if (!this.used.has(name)) throw new Refusal(`unknown parameter ${name}`);
    }
}

// How a deliver_sm that was not taken goes again; the deadline of its answer.
function redelivery(smsc, p) {
    return {retryMs: p.count('retry', null, 1, 600000),
            deadlineMs: p.count('deadline', smsc.deliverDeadlineMs, 1, 600000)};
}

// Each command reads its parameters (a Refusal for a bad one) and returns what it does.
const commands = {
    'receipts': (smsc, p) => {
        const account = smsc.accountNamed(p.text('account', smsc.ownAccount));
        const policy = {
            state: p.choice('state', Object.keys(RECEIPT_STATES), 'DELIVRD'),
            id: p.choice('id', RECEIPT_IDS, 'same'),
            carry: p.choice('carry', RECEIPT_CARRIERS, 'both'),
            when: p.choice('when', ['after', 'early', 'next-bind'], 'after'),
            delayMs: p.count('delay', 0, 0, 600000), times: p.count('times', 1, 1, 100),
            ...redelivery(smsc, p),
        };
        if (policy.delayMs && policy.when !== 'after') throw new Refusal('delay: with when=after');
        return () => { account.receipts = policy; return {}; };
    },
    'no-receipts': (smsc, p) => {
        const account = smsc.accountNamed(p.text('account', smsc.ownAccount));
        return () => { account.receipts = null; return {}; };
    },
    'reply': (smsc, p) => {
        const account = smsc.accountNamed(p.text('account', smsc.ownAccount));
        const split = p.choice('split', Object.keys(SPLITS), 'udh8');
        const shape = {
            from: p.text('from', '+40700000009'), to: p.text('to', smsc.number),
            coding: p.choice('coding', Object.keys(CODINGS), 'gsm'), split,
            size: p.count('size', null, 2, 254 - SPLITS[split]),
        };
        if (!shape.to) throw new Refusal('to: no number given, and the SMSC has no --number');
        const text = sized(p.text('text', 'A reply from the test SMSC.'),
                           p.count('length', null, 1, 1 << 20));
        const reference = p.count('ref', null, 0, split === 'udh8' ? 255 : 65535);
        const count = p.count('count', 1, 1, 10000), overMs = p.count('over', 0, 0, 600000);
        const when = p.choice('when', ['now', 'next-bind'], 'now');
        const again = redelivery(smsc, p);
        const replies = [];
        for (let i = 1; i <= count; i++)
            replies.push(smsc.reply(account, replyParts({
                ...shape, text: count > 1 ? `${text} ${i}` : text,
                reference: reference === null ? smsc.nextReference(split) : reference}), again));
        return () => {
            if (when === 'next-bind') replies.flat().forEach(item => smsc.keep(item, 'next bind'));
            else spread(replies, overMs, parts => smsc.deliverTogether(parts));
            return {replies: replies.map(parts => parts[0].info.reply),
                    deliveries: replies.flat().map(item => item.delivery)};
        };
    },
    'session': (smsc, p) => {
        const account = smsc.accountNamed(p.text('account', smsc.ownAccount));
        const action = p.choice('do', ['enquire', 'unbind', 'close', 'reset'], 'enquire');
        return () => {
            const binds = account.binds.filter(conn => !conn.closedBy);
            for (const conn of binds) {
                if (action === 'enquire') conn.request('enquire_link');
                else if (action === 'unbind') conn.request('unbind');
                else conn.close(action === 'reset' ? 'rst' : 'fin');
            }
            return {binds: binds.length};
        };
    },
};

// Runs each batch, all at once or spread evenly over ms.
function spread(batches, ms, run) {
    const ticks = Math.ceil(ms / TICK_MS);
    if (ticks <= 1) return batches.forEach(run);
    let done = 0, tick = 0;
    const next = () => {
        const due = Math.ceil(batches.length * ++tick / ticks);
        while (done < due) run(batches[done++]);
        if (done < batches.length) setTimeout(next, TICK_MS);
    };
    next();
}

// POST /COMMAND with the parameters in the query or a form body: 200 and a JSON answer, 400
// for a bad parameter (the answer's "error" says which), 404 for no such command, 405 for
// another method, 500 for a fault of the SMSC's. Each request is logged before what it asks
// for is done.
function serveControl(smsc, record) {
    return http.createServer((request, response) => {
        const chunks = [];
        let length = 0;
        request.on('data', chunk => {
            length += chunk.length;
            if (length <= MAX_BODY) chunks.push(chunk);
        });
        request.on('end', () => {
            const url = new URL(request.url, 'http://control');
            const command = url.pathname.slice(1);
            let status = 200, answer;
            try {
                if (!commands[command]) status = 404;
                else if (request.method !== 'POST') status = 405;
                else if (length > MAX_BODY) throw new Refusal('the body is too long');
                if (status !== 200) throw new Refusal(`POST /${Object.keys(commands).join(', /')}`);
                const p = new Params(url.search.slice(1), Buffer.concat(chunks).toString('utf8'));
                const run = commands[command](smsc, p);
                p.done();
                record({conn: null, transport: 'control', event: 'control', command, answer: 200,
                        params: Object.fromEntries(p.values)});
                answer = run();
            } catch (error) {
                // A fault of the SMSC's own answers 500: the other tests' connections go on.
                status = !(error instanceof Refusal) ? 500 : status === 200 ? 400 : status;
                answer = {error: error.message};
                record({conn: null, transport: 'control', event: 'control', command,
                        answer: status, error: error.message});
            }
            response.writeHead(status, {'Content-Type': 'application/json'});
            response.end(JSON.stringify(answer) + '\n');
        });
    });
}

module.exports = {serveControl};
