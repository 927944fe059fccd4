// The reference side of workspace_refresh_bench: the official JavaScript client of the hosted backend reads
// every page of one shop's order feed, as the workspace's refresh does, and prints one JSON line with the wall
// time and the Node process's CPU time (all its threads) of each complete read, after one unmeasured
// warm-up read, and the process's peak resident size.
//
//   node workspace_refresh_bench.mjs <backend.env> <email> <workspace id> <store id> <samples>
//
// It must run from a folder whose node_modules holds the pinned @supabase/supabase-js (see CMakeLists.txt).
import { createClient } from '@supabase/supabase-js';
import { readFileSync } from 'node:fs';
import WebSocket from 'ws';

const [envPath, email, workspace, store, samplesText] = process.argv.slice(2);
const samples = Number.parseInt(samplesText ?? '10', 10);
const env = Object.fromEntries(
  readFileSync(envPath, 'utf8')
    .split('\n')
    .filter((line) => line.includes('='))
    .map((line) => {
      const at = line.indexOf('=');
      return [line.slice(0, at), line.slice(at + 1).replace(/^'(.*)'$/, '$1')];
    }),
);

const pageSize = 50;
let peakRss = process.memoryUsage().rss;

async function readAllPages(supabase) {
  const rows = [];
  let after = null;
  let pages = 0;
  for (;;) {
    const { data, error } = await supabase.schema('ardisto').rpc('trevando_feed_v2', { w: workspace, s: store, after_id: after });
    if (error) throw new Error(`feed page ${pages + 1}: ${error.code} ${error.message}`);
    if (!Array.isArray(data)) throw new Error('the feed page is not a list');
    pages += 1;
    rows.push(...data);
    peakRss = Math.max(peakRss, process.memoryUsage().rss);
    if (data.length !== pageSize) break;
    after = data[data.length - 1].delivery_id;
  }
  return { rows, pages };
}

async function main() {
  const supabase = createClient(env.TREVANDO_BACKEND_URL, env.TREVANDO_PUBLISHABLE_KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    // Node 20 has no WebSocket of its own; the client wants one even when no channel is opened.
    realtime: { transport: WebSocket },
  });
  const { error } = await supabase.auth.signInWithPassword({ email, password: env.TREVANDO_DEMO_PASSWORD });
  if (error) throw new Error(`sign-in: ${error.message}`);

  const warm = await readAllPages(supabase);
  const ms = [];
  const cpuMs = [];
  for (let i = 0; i < samples; i += 1) {
    const cpu = process.cpuUsage();
    const started = process.hrtime.bigint();
    const read = await readAllPages(supabase);
    ms.push(Number(process.hrtime.bigint() - started) / 1e6);
    const used = process.cpuUsage(cpu);
    cpuMs.push((used.user + used.system) / 1e3);
    if (read.rows.length !== warm.rows.length) throw new Error('the number of rows changed between reads');
  }
  process.stdout.write(`${JSON.stringify({ rows: warm.rows.length, pages: warm.pages, ms, cpu_ms: cpuMs, peak_rss: peakRss })}\n`);
}

main().catch((failure) => {
  process.stderr.write(`workspace_refresh_bench.mjs: ${failure.message}\n`);
  process.exit(1);
});
