// SPDX-License-Identifier: MIT
// The guide's Node-RED flow, its function run as Node-RED runs it (msg, context, node): a room's
// values are marked stale once the program's status says offline, and once they are older than
// two live intervals without any word from the program (a stopped PC), and fresh again with new
// values. Also that the status and a periodic tick reach the function.
// Usage: node node_red_flow_test.js FLOW_JSON
'use strict';
const assert = require('assert');
const fs = require('fs');

const flow = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const fn = flow.find((n) => n.type === 'function');
const feeders = flow.filter((n) => n.wires && n.wires.some((w) => w.includes(fn.id)));
assert.ok(feeders.some((n) => n.type === 'mqtt in' && n.topic === 'uecs-velk/+/status' &&
                              n.datatype === 'utf8'),
          'the status reaches the function as text');
const tick = feeders.find((n) => n.type === 'inject');
assert.ok(tick && Number(tick.repeat) > 0 && Number(tick.repeat) <= 10, 'a tick every few seconds');

let clock = Date.parse('2026-12-13T10:00:00+09:00');
const store = {};
const context = {get: (k) => store[k], set: (k, v) => { store[k] = v; }};
let status = null;
const node = {status: (s) => { status = s; }, warn: () => {}, error: () => {}};
const run = new Function('msg', 'context', 'node', 'Date', fn.func);
const fakeDate = {now: () => clock, parse: Date.parse};
// The messages the function sends for one input.
function send(msg) {
  const out = run(msg, context, node, fakeDate);
  return (Array.isArray(out) ? out[0] : [out]).filter(Boolean);
}
// A live message as the program sends it, made when the clock has moved (`seconds` old).
const live = (room, seconds, receiving = true) => () => ({topic: 'uecs-velk/gh1/' + room + '/live', payload: {
    time: new Date(clock - seconds * 1000).toISOString(), name: '栽培室' + room.slice(4),
    receiving: receiving, values: {air_temperature: 21.25}}});

const cases = [
  // [what happens, input, seconds the clock moves before it, room1's stale flag afterwards]
  ['fresh values', live('room1', 0), 0, false],
  ['a later round', live('room1', 1), 5, false],
  ['the program ends (last will or "offline")', {topic: 'uecs-velk/gh1/status', payload: 'offline'}, 1, true],
  ['back online a minute later, before new values', {topic: 'uecs-velk/gh1/status', payload: 'online'}, 60, true],
  ['new values', live('room1', 0), 0, false],
  ['still within two intervals', {topic: 'tick', payload: ''}, 15, false],
  ['a stopped PC: no word for longer than two intervals', {topic: 'tick', payload: ''}, 10, true],
  ['fresh values again', live('room1', 0), 0, false],
  ['a room whose values no longer arrive', live('room1', 0, false), 1, true],
];
let last = null;
for (const [what, msg, seconds, stale] of cases) {
  clock += seconds * 1000;
  for (const m of send(typeof msg === 'function' ? msg() : msg)) if (m.payload.room === 'room1') last = m.payload;
  assert.ok(last, what + ': nothing sent');
  assert.strictEqual(last.stale, stale, what);
  assert.strictEqual(status.fill, stale ? 'grey' : 'green', what + ': node status');
  if (stale) assert.match(status.text, /栽培室1: 21\.3 °C\(.+\)/, what);
}
// Another program's "offline" leaves this one's rooms alone.
send(live('room1', 0)());
send({topic: 'uecs-velk/gh2/status', payload: 'offline'});
assert.strictEqual(store.rooms['gh1/room1'].stale, false, 'another node going offline');
console.log('The flow marks stale values: ' + cases.length + ' steps passed');
