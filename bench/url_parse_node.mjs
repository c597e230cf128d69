// Node's built-in WHATWG URL parser on the same inputs as the URL benchmark, for reference:
//   node bench/url_parse_node.mjs [bench/url_inputs.txt]
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const file = process.argv[2] ?? fileURLToPath(new URL('./url_inputs.txt', import.meta.url));
const inputs = readFileSync(file, 'utf8').split('\n').filter((line) => line.length > 0);

function run(rounds) {
  let length = 0;
  for (let r = 0; r < rounds; ++r) {
    for (const input of inputs) length += new URL(input).href.length;
  }
  return length;
}

run(20000); // warm-up, so the optimising compiler has done its work
const rounds = 200000;
const start = process.hrtime.bigint();
const sink = run(rounds);
const elapsed = Number(process.hrtime.bigint() - start);
const parses = rounds * inputs.length;
console.log(`node ${process.version} URL: ${(elapsed / parses).toFixed(1)} ns per parse ` +
            `(${inputs.length} inputs, ${parses} parses, checksum ${sink})`);
