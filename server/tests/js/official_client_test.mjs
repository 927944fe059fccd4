// The local backend seen through the official JavaScript client: if this client refuses an answer,
// the gateway is wrong. Run by CTest (see ../../gateway/CMakeLists.txt) with the path of backend.env.
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import assert from 'node:assert/strict';
import { randomBytes, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';

const envPath = process.argv[2] ?? process.env.TREVANDO_LOCAL_BACKEND_ENV;
const env = Object.fromEntries(
  readFileSync(envPath, 'utf8')
    .split('\n')
    .filter((line) => line.includes('='))
    .map((line) => {
      const at = line.indexOf('=');
      return [line.slice(0, at), line.slice(at + 1).replace(/^'(.*)'$/, '$1')];
    }),
);
const bucket = 'trevando-handover-videos';
const courier = 'jean.courier@example.test';

function within(ms, what, promise) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing after ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  const result = await body();
  process.stdout.write('ok\n');
  return result;
}

async function main() {
  const supabase = createClient(env.TREVANDO_BACKEND_URL, env.TREVANDO_PUBLISHABLE_KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });

  const session = await step('password sign-in', async () => {
    const { data, error } = await supabase.auth.signInWithPassword({ email: courier, password: env.TREVANDO_DEMO_PASSWORD });
    assert.equal(error, null);
    assert.equal(data.user.email, courier);
    assert.ok(data.user.email_confirmed_at);
    assert.ok(data.session.access_token && data.session.refresh_token && data.session.expires_in);
    return data.session;
  });

  await step('wrong password is invalid_credentials', async () => {
    const anonymous = createClient(env.TREVANDO_BACKEND_URL, env.TREVANDO_PUBLISHABLE_KEY, {
      auth: { persistSession: false, autoRefreshToken: false },
      realtime: { transport: WebSocket },
    });
    const { error } = await anonymous.auth.signInWithPassword({ email: courier, password: 'not the password' });
    assert.equal(error?.code, 'invalid_credentials');
    assert.equal(error?.status, 400);
  });

  await step('rpc in schema public', async () => {
    const { data, error } = await supabase.rpc('member_password_creation_guard_v1', {
      p_email: 'clarisse.owner@example.test',
    });
    assert.equal(error, null);
    assert.equal(data.is_member, true);
    assert.equal(data.password_status, 'password_exists');
  });

  const { workspace, store, delivery } = await step('rpc in schema ardisto', async () => {
    const context = await supabase.schema('ardisto').rpc('trevando_context_v1');
    assert.equal(context.error, null);
    const scope = context.data.find((s) => s.store_name === 'Ekwa Bastos');
    assert.ok(scope, 'a scope on Ekwa Bastos');
    assert.equal(scope.can_work_as_courier, true);
    const feed = await supabase
      .schema('ardisto')
      .rpc('trevando_feed_v2', { w: scope.workspace_id, s: scope.store_id, after_id: null });
    assert.equal(feed.error, null);
    const order = feed.data.find((row) => row.is_mine && row.status === 'in_transit');
    assert.ok(order, 'an order in transit with this courier');
    return { workspace: scope.workspace_id, store: scope.store_id, delivery: order.delivery_id };
  });

  await step('unknown function is PGRST202', async () => {
    const { error } = await supabase.schema('ardisto').rpc('trevando_no_such_function_v1', { x: 1 });
    assert.equal(error?.code, 'PGRST202');
  });

  const path = `${workspace}/${delivery}/${randomUUID()}.png`;
  const bytes = randomBytes(3000);
  await step('storage upload, never overwriting', async () => {
    const first = await supabase.storage.from(bucket).upload(path, bytes, { contentType: 'image/png', upsert: false });
    assert.equal(first.error, null);
    assert.equal(first.data.path, path);
    assert.equal(first.data.fullPath, `${bucket}/${path}`);
    const again = await supabase.storage.from(bucket).upload(path, bytes, { contentType: 'image/png', upsert: false });
    assert.ok(again.error, 'a second upload is refused');
    assert.equal(String(again.error.statusCode), '409');
  });

  await step('download through a signed URL', async () => {
    const { data, error } = await supabase.storage.from(bucket).createSignedUrl(path, 60);
    assert.equal(error, null);
    const response = await fetch(data.signedUrl);
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-type'), 'image/png');
    assert.ok(Buffer.from(await response.arrayBuffer()).equals(bytes));
  });

  await step('plain download by an authorised user', async () => {
    const { data, error } = await supabase.storage.from(bucket).download(path);
    assert.equal(error, null);
    assert.ok(Buffer.from(await data.arrayBuffer()).equals(bytes));
  });

  await step('realtime notice after a mutation', async () => {
    const filter = `store_id=eq.${store}`;
    let resolveNotice;
    const notice = new Promise((resolve) => (resolveNotice = resolve));
    const subscribed = new Promise((resolve, reject) => {
      supabase
        .channel(`trevando:${workspace}:${store}`)
        .on('postgres_changes', { event: '*', schema: 'ardisto', table: 'trevando_signals', filter }, (change) =>
          resolveNotice(change),
        )
        .subscribe((status, error) => {
          if (status === 'SUBSCRIBED') resolve();
          else if (status !== 'CLOSED') reject(new Error(`channel ${status}: ${error?.message ?? ''}`));
        });
    });
    await within(10000, 'subscription', subscribed);
    // Attaching the uploaded photo is a mutation of the order: it signals the store.
    const attached = await supabase.schema('ardisto').rpc('trevando_attach_handover_video_v1', {
      w: workspace,
      d: delivery,
      object_path: path,
      mime_type: 'image/png',
      size_bytes: bytes.length,
      duration_ms: null,
    });
    assert.equal(attached.error, null);
    assert.equal(attached.data.workspace_id, workspace);
    const change = await within(10000, 'postgres_changes notice', notice);
    assert.equal(change.eventType, 'INSERT');
    assert.equal(change.schema, 'ardisto');
    assert.equal(change.table, 'trevando_signals');
    assert.equal(change.new.store_id, store);
    await supabase.removeAllChannels();
  });

  await step('sign-out while subscribed', async () => {
    // Signing out pushes the publishable key as the channel's token: the gateway closes the channel and
    // goes on serving everyone.
    let resolveClosed;
    const closed = new Promise((resolve) => (resolveClosed = resolve));
    const subscribed = new Promise((resolve, reject) => {
      supabase
        .channel(`trevando:${workspace}:${store}:signout`)
        .on('postgres_changes', { event: '*', schema: 'ardisto', table: 'trevando_signals', filter: `store_id=eq.${store}` }, () => {})
        .on('system', {}, (message) => {
          if (message.status === 'error') resolveClosed(message);
        })
        .subscribe((status, error) => {
          if (status === 'SUBSCRIBED') resolve();
          else if (status === 'CLOSED') resolveClosed(status);
          else reject(new Error(`channel ${status}: ${error?.message ?? ''}`));
        });
    });
    await within(10000, 'subscription', subscribed);
    const { error } = await supabase.auth.signOut();
    assert.equal(error, null);
    await within(10000, 'channel closed by the gateway', closed);
    const still = await fetch(`${env.TREVANDO_BACKEND_URL}/functions/v1/zennara-runtime-config`);
    assert.equal(still.status, 200, 'the gateway still serves');
    await supabase.removeAllChannels();
    const { data } = await supabase.auth.getSession();
    assert.equal(data.session, null);
    const stale = await supabase.auth.getUser(session.access_token);
    assert.ok(stale.error, 'the signed-out session is gone on the server too');
  });
}

within(120000, 'the whole test', main())
  .then(() => process.exit(0))
  .catch((failure) => {
    console.error(`\nFAILED: ${failure.stack ?? failure}`);
    process.exit(1);
  });
