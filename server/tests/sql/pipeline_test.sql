-- The mutation pipeline: idempotent keys before the revision check, stale revisions, access
-- refusals, malformed parameters and state refusals, and that a refused call changes nothing.

-- Claim, exactly once per mutation key.
select t.login('jean.courier@example.test');
set role authenticated;
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1001');
  first jsonb;
  again jsonb;
  r jsonb;
begin
  perform t.eq(t.rev('AKW-1001'), 1::bigint, 'seed revision of A01');
  first := ardisto.trevando_claim_v1(w => w, d => d, r => 1, k => 'claim-a01');
  perform t.eq(first ->> 'replayed', 'false', 'first claim is applied');
  perform t.eq((first ->> 'revision')::bigint, 2::bigint, 'claim raises the revision');
  perform t.eq(first ->> 'delivery_id', d::text, 'claim answers the delivery');

  -- The retry carries the revision its first application already raised: replayed, not stale.
  again := ardisto.trevando_claim_v1(w => w, d => d, r => 1, k => 'claim-a01');
  perform t.eq(again ->> 'replayed', 'true', 'retry is replayed');
  perform t.eq(again - 'replayed', first - 'replayed', 'retry answers the first result');
  perform t.eq(t.count_events('AKW-1001', 'claim'), 1::bigint, 'one claim event');
  perform t.eq(t.rev('AKW-1001'), 2::bigint, 'revision raised once');

  r := t.row('AKW-1001');
  perform t.eq(r ->> 'status', 'in_transit', 'claimed status');
  perform t.eq(r ->> 'workflow_status', 'assigned', 'claimed workflow');
  perform t.eq(r -> 'is_mine', 'true'::jsonb, 'claimed order is mine');
  perform t.eq(r -> 'has_custody', 'true'::jsonb, 'claimed order in custody');
  perform t.eq(r -> 'can_claim', 'false'::jsonb, 'claimed order is not claimable');
  perform t.eq(r ->> 'courier_name', 'Jean Mbarga', 'courier name');
  perform t.ok(r ->> 'dispatched_at' like '2024-05-15T12:00:00.000000Z', 'dispatched at the business time');

  -- The same key with anything else is a reused key.
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 2, %L)', w, d, 'claim-a01'),
                  '23505', 'same key, other revision');
  perform t.fails(format('select ardisto.trevando_release_v1(%L, %L, 2, %L, %L)', w, d, 'claim-a01', 'x'),
                  '23505', 'same key, other function');
end
$$;

-- Another user cannot replay someone else's key, and a stale revision is refused before any
-- state check.
select t.login('aicha.courier@example.test');
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1001');
begin
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)', w, d, 'claim-a01'),
                  '23505', 'same key, other user');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)', w, d, 'aicha-stale'),
                  '40001', 'stale revision');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 2, %L)', w, d, 'aicha-taken'),
                  'P0001', 'claim of an order taken by another courier');
  perform t.fails(format('select ardisto.trevando_release_v1(%L, %L, 2, %L, %L)', w, d, 'aicha-release', 'x'),
                  '42501', 'release by a courier who does not hold the order');
  perform t.eq(t.rev('AKW-1001'), 2::bigint, 'refusals change nothing');
end
$$;

-- Release by the courier: back to "À prendre"; the event names the action.
select t.login('jean.courier@example.test');
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1001');
  r jsonb;
  e jsonb;
begin
  perform t.fails(format('select ardisto.trevando_release_v1(%L, %L, 2, %L, %L)', w, d, 'rel-blank', '   '),
                  '22023', 'blank reason');
  perform ardisto.trevando_release_v1(w, d, 2, 'rel-a01', '  Mauvaise commande prise  ');
  r := t.row('AKW-1001');
  perform t.eq(r ->> 'status', 'planned', 'released status');
  perform t.eq(r -> 'courier_member_id', 'null'::jsonb, 'released courier');
  perform t.eq(r -> 'can_claim', 'true'::jsonb, 'released order claimable again');
  perform t.eq(r -> 'dispatched_at', 'null'::jsonb, 'goods back at the depot');
  e := r -> 'events' -> -1;
  perform t.eq(e ->> 'kind', 'reassign', 'release event kind');
  perform t.eq(e -> 'payload' ->> 'action', 'release', 'release action');
  perform t.eq(e -> 'payload' ->> 'previous_membership_id', t.m('Jean Mbarga')::text, 'previous courier');
  perform t.eq(e ->> 'reason', 'Mauvaise commande prise', 'reason trimmed');
  perform t.eq(e ->> 'occurred_local', '15/05/2024 13:00', 'local time of the event');
end
$$;

-- Malformed parameters (22023) leave the order as it was. Jean holds A06 (seed: in transit).
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1006');
  r bigint := t.rev('AKW-1006');
  n bigint := t.count_events('AKW-1006');
  l1 uuid := t.line('AKW-1006', 1);
  l2 uuid := t.line('AKW-1006', 2);
  c record;
begin
  for c in select * from (values
    ('teleport', '{}'::jsonb, 'ok', 'unknown kind'),
    ('cash_declared', '{"amount_minor": 0, "currency_code": "XAF"}', 'ok', 'zero amount'),
    ('cash_declared', '{"amount_minor": 1.5, "currency_code": "XAF"}', 'ok', 'fractional amount'),
    ('cash_declared', '{"amount_minor": "100", "currency_code": "XAF"}', 'ok', 'amount as text'),
    ('cash_declared', '{"amount_minor": 9007199254740992, "currency_code": "XAF"}', 'ok', 'amount above 2^53-1'),
    ('cash_declared', '{"amount_minor": 100, "currency_code": "EUR"}', 'ok', 'other currency'),
    ('cash_declared', '{"amount_minor": 100}', 'ok', 'no currency'),
    ('cash_declared', '{"amount_minor": 100, "currency_code": "XAF"}', '', 'empty reason'),
    ('cash_declared', '{"amount_minor": 100, "currency_code": "XAF"}', repeat('x', 501), 'reason over 500'),
    ('status', '{"status": "lost"}', 'ok', 'unknown status'),
    ('status', jsonb_build_object('status', 'delivered', 'proof', 'p',
       'lines', jsonb_build_array(jsonb_build_object('order_line_id', gen_random_uuid(), 'quantity_milliunits', 1))),
     'ok', 'unknown line'),
    ('status', jsonb_build_object('status', 'delivered', 'proof', 'p',
       'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 3000),
                                  jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 3000),
                                  jsonb_build_object('order_line_id', l2, 'quantity_milliunits', 2000))),
     'ok', 'line named twice'),
    ('status', jsonb_build_object('status', 'delivered', 'proof', 'p',
       'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 3001),
                                  jsonb_build_object('order_line_id', l2, 'quantity_milliunits', 2000))),
     'ok', 'quantity above planned'),
    ('status', jsonb_build_object('status', 'delivered', 'proof', 'p',
       'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 3000))),
     'ok', 'complete delivery missing a line'),
    ('status', jsonb_build_object('status', 'delivered', 'proof', '   ',
       'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 3000),
                                  jsonb_build_object('order_line_id', l2, 'quantity_milliunits', 2000))),
     'ok', 'blank proof'),
    ('status', jsonb_build_object('status', 'partially_delivered', 'proof', 'p',
       'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 0))),
     'ok', 'partial delivery of nothing'),
    ('status', jsonb_build_object('status', 'partially_delivered', 'proof', 'p',
       'lines', jsonb_build_array(jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 3000),
                                  jsonb_build_object('order_line_id', l2, 'quantity_milliunits', 2000))),
     'ok', 'partial delivery of everything'),
    ('return_declared', jsonb_build_object('order_line_id', l1, 'quantity_milliunits', 0), 'ok', 'return of 0'),
    ('return_declared', jsonb_build_object('order_line_id', 'not-a-uuid', 'quantity_milliunits', 1), 'ok',
     'return of an unknown line'),
    ('delivery_confirmed', '{"declaration_id": "nope", "lines": []}', 'ok', 'declaration id not a uuid')
  ) as x(kind, data, reason, what) loop
    perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)',
                           w, d, r, 'bad-' || c.what, c.kind, c.data, c.reason),
                    '22023', c.what);
  end loop;
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)',
                         w, d, r, 'bad-data', 'defer', '[1]', 'ok'), '22023', 'data not an object');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, %s, %L)', w, d, r, ''), '22023', 'empty key');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, %s, %L)', w, d, r, repeat('k', 201)),
                  '22023', 'key over 200 characters');
  perform t.fails(format('select ardisto.trevando_hold_v1(%L, %L, %s, %L, %L, null, null, %L)',
                         w, d, r, 'bad-hold', 'pause', 'ok'), '22023', 'unknown hold kind');
  perform t.eq(t.rev('AKW-1006'), r, 'malformed calls leave the revision');
  perform t.eq(t.count_events('AKW-1006'), n, 'malformed calls add no event');
  perform t.eq(t.keys_like('bad-%'), 0::bigint, 'no key stored');
end
$$;

-- Access (42501): no session, other workspace, unknown order, rights of the operation.
do $$
declare
  w1 uuid := t.w('Maison Ekwa');
  w2 uuid := t.w('Atelier Carthage');
begin
  -- The order of another workspace looks like an unknown one.
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)', w1, t.d('CRT-3001'), 'x1'),
                  '42501', 'order of another workspace');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)', w2, t.d('CRT-3001'), 'x2'),
                  '42501', 'workspace without scope');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)', w1, gen_random_uuid(), 'x3'),
                  '42501', 'unknown order');
  -- Only the courier with custody declares; cash of A13 (Jean's) cannot be received by Jean.
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w1, t.d('AKW-1007'),
                         t.rev('AKW-1007'), 'x4', 'cash_declared', '{"amount_minor": 100, "currency_code": "XAF"}',
                         'ok'), '42501', 'declaration on another courier''s order');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w1, t.d('AKW-1013'),
                         t.rev('AKW-1013'), 'x5', 'cash_received',
                         jsonb_build_object('declaration_id', t.event('AKW-1013', 'cash_declared'),
                                            'amount_minor', 100, 'currency_code', 'XAF'), 'ok'),
                  '42501', 'courier confirming cash');
  perform t.fails(format('select ardisto.trevando_cancel_at_depot_v1(%L, %L, %s, %L, %L)', w1, t.d('AKW-1002'),
                         t.rev('AKW-1002'), 'x6', 'ok'), '42501', 'courier cancelling at the depot');
end
$$;

-- Without claims the pipeline refuses; the anon role may not even call it.
select t.login(null);
do $$
begin
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)', t.w('Maison Ekwa'), t.d('AKW-1002'), 'n1'),
                  '42501', 'no session');
end
$$;
reset role;
set role anon;
do $$
begin
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, 1, %L)', t.w('Maison Ekwa'), t.d('AKW-1002'), 'n2'),
                  '42501', 'anon cannot execute');
end
$$;
reset role;

-- State refusals (P0001).
select t.login('aicha.courier@example.test');
set role authenticated;
do $$
declare
  w uuid := t.w('Maison Ekwa');
  l uuid := t.line('AKW-1009', 1);
begin
  -- A09 is suspended: no delivery declaration, but a failure may still be declared.
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, t.d('AKW-1009'),
                         t.rev('AKW-1009'), 'p1', 'status',
                         jsonb_build_object('status', 'delivered', 'proof', 'reçu',
                           'lines', jsonb_build_array(jsonb_build_object('order_line_id', l,
                                                                         'quantity_milliunits', 1000))),
                         'ok'), 'P0001', 'delivered while on hold');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, %s, %L)', w, t.d('AKW-1021'),
                         t.rev('AKW-1021'), 'p2'), 'P0001', 'claim of a voided invoice');
  perform t.fails(format('select ardisto.trevando_claim_v1(%L, %L, %s, %L)', w, t.d('AKW-1005'),
                         t.rev('AKW-1005'), 'p3'), 'P0001', 'claim of an order needing stock binding');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, t.d('AKW-1018'),
                         t.rev('AKW-1018'), 'p4', 'return_declared',
                         jsonb_build_object('order_line_id', t.line('AKW-1018', 1), 'quantity_milliunits', 1),
                         'ok'), 'P0001', 'return beyond the goods out');
  perform ardisto.trevando_command_v1(w, t.d('AKW-1009'), t.rev('AKW-1009'), 'p5', 'status',
                                      '{"status": "failed"}', 'Client injoignable');
  perform t.eq((t.delivery('AKW-1009')).status, 'failed', 'failure declared while on hold');
end
$$;

select t.login('samuel.manager@example.test');
do $$
declare
  w uuid := t.w('Maison Ekwa');
begin
  perform t.fails(format('select ardisto.trevando_release_v1(%L, %L, %s, %L, %L)', w, t.d('AKW-1013'),
                         t.rev('AKW-1013'), 'p6', 'ok'), 'P0001', 'release after a cash declaration');
  perform t.fails(format('select ardisto.trevando_cancel_at_depot_v1(%L, %L, %s, %L, %L)', w, t.d('AKW-1006'),
                         t.rev('AKW-1006'), 'p7', 'ok'), 'P0001', 'cancel at depot while the courier holds it');
  perform t.fails(format('select ardisto.trevando_hold_v1(%L, %L, %s, %L, %L, null, null, %L)', w, t.d('AKW-1006'),
                         t.rev('AKW-1006'), 'p8', 'resume', 'ok'), 'P0001', 'resume without suspension');
  perform t.fails(format('select ardisto.trevando_hold_v1(%L, %L, %s, %L, %L, %L, null, %L)', w, t.d('AKW-1008'),
                         t.rev('AKW-1008'), 'p9', 'defer_confirmed', t.event('AKW-1008', 'claim'), 'ok'),
                  'P0001', 'confirming an event that is not a deferral');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, t.d('AKW-1014'),
                         t.rev('AKW-1014'), 'p10', 'cash_received',
                         jsonb_build_object('declaration_id', t.event('AKW-1014', 'cash_declared'),
                                            'amount_minor', 1, 'currency_code', 'XAF'), 'ok'),
                  'P0001', 'receiving cash of a settled declaration');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, t.d('AKW-1012'),
                         t.rev('AKW-1012'), 'p11', 'delivery_confirmed',
                         jsonb_build_object('declaration_id', t.event('AKW-1012', 'status'), 'lines', '[]'::jsonb),
                         'ok'), 'P0001', 'confirming a settled delivery declaration');
end
$$;
reset role;
