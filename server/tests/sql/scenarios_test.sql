-- End-to-end scenarios at the database level: S6 (exactly-once retry), S8 (cash and the own-order
-- rule), S9 (suspension), S10 (failure and return), S11 (reassign, release, cancel and the raw
-- refusals) and S15 (paging and the derivation cross-check).

-- The workflow status of a row derived from its raw keys exactly as the client does, and whether
-- a delivery declaration is pending by the client's rule on the events.
create function t.derive(p_row jsonb) returns text
language plpgsql immutable
as $$
declare
  s text := case when jsonb_typeof(p_row -> 'status') = 'string' then p_row ->> 'status' end;
  custody boolean := (p_row -> 'has_custody') = 'true'::jsonb;
  f jsonb := case when jsonb_typeof(p_row -> 'financial') = 'object' then p_row -> 'financial' else '{}' end;
  a numeric[];
  k text;
begin
  if s = 'in_transit' then return 'assigned'; end if;
  if s in ('planned', 'assigned', 'ready_for_pickup') then
    return case when custody then 'assigned' else 'planned' end;
  end if;
  if s in ('failed', 'cancelled', 'returned') then
    return case when not custody and coalesce(jsonb_typeof(p_row -> 'dispatched_at'), 'null') = 'null'
                then 'cancelled' else 'recovery_pending' end;
  end if;
  if s is null then return 'planned'; end if;
  if s <> 'delivered' then return s; end if;
  foreach k in array array['confirmed_sales_minor', 'deposited_minor', 'cash_to_deposit_minor',
                           'uncollected_sales_minor', 'unsold_minor', 'sale_confirmation_pending_minor'] loop
    a := a || case when (f ->> k) ~ '^-?\d+$' then (f ->> k)::numeric end;
  end loop;
  if (p_row -> 'delivery_confirmation_pending') is distinct from 'true'::jsonb
     and a[1] > 0 and a[2] > 0 and a[2] >= a[1] and a[3] = 0 and a[4] = 0 and a[5] = 0 and a[6] = 0 then
    return 'deposited';
  end if;
  return 'delivered';
end;
$$;

create function t.status_declaration_pending(p_row jsonb) returns boolean
language sql immutable
as $$
  select exists (
    select 1
    from jsonb_array_elements(p_row -> 'events') e, jsonb_array_elements(coalesce(e -> 'payload' -> 'lines', '[]')) l
    where e ->> 'kind' = 'status' and e -> 'payload' ->> 'status' in ('delivered', 'partially_delivered')
      and coalesce((l ->> 'quantity_milliunits')::bigint, 0) > coalesce((
            select max(coalesce((cl ->> 'quantity_milliunits')::bigint, 0))
            from jsonb_array_elements(p_row -> 'events') c,
                 jsonb_array_elements(coalesce(c -> 'payload' -> 'lines', '[]')) cl
            where c ->> 'kind' = 'delivery_confirmed' and cl ->> 'order_line_id' = l ->> 'order_line_id'), 0))
$$;

-- Every page of a store's feed, as the current caller.
create function t.pages(p_workspace uuid, p_store uuid) returns integer[]
language plpgsql
as $$
declare
  v_sizes integer[] := '{}';
  v_page jsonb;
  v_after uuid;
begin
  loop
    v_page := ardisto.trevando_feed_v2(p_workspace, p_store, v_after);
    v_sizes := v_sizes || jsonb_array_length(v_page);
    exit when jsonb_array_length(v_page) < 50;
    v_after := (v_page -> -1 ->> 'delivery_id')::uuid;
  end loop;
  return v_sizes;
end;
$$;
grant execute on all functions in schema t to authenticated;

-- S15 first, on the untouched seed: for every row a financial scope reads, the sent workflow
-- status and pending flag equal the client's own derivation.
set role authenticated;
do $$
declare
  v_store record;
  v_row jsonb;
  v_after uuid;
  v_page jsonb;
  n integer := 0;
begin
  perform t.login('clarisse.owner@example.test');
  for v_store in select * from (values ('Maison Ekwa', 'Ekwa Akwa'), ('Maison Ekwa', 'Ekwa Bastos'),
                                      ('Atelier Carthage', 'Carthage Lac')) as x(w, s) loop
    v_after := null;
    loop
      v_page := ardisto.trevando_feed_v2(t.w(v_store.w), t.s(v_store.s), v_after);
      for v_row in select value from jsonb_array_elements(v_page) loop
        n := n + 1;
        perform t.ok(v_row ? 'financial', 'financial record sent to the owner');
        perform t.eq(v_row ->> 'workflow_status', t.derive(v_row), 'derived workflow of ' || (v_row ->> 'invoice_number'));
        perform t.eq(v_row -> 'delivery_confirmation_pending', to_jsonb(t.status_declaration_pending(v_row)),
                     'pending flag of ' || (v_row ->> 'invoice_number'));
      end loop;
      exit when jsonb_array_length(v_page) < 50;
      v_after := (v_page -> -1 ->> 'delivery_id')::uuid;
    end loop;
  end loop;
  perform t.eq(n, 40, 'every seed order read');
end
$$;
reset role;

select trevando_test.bulk_orders(t.s('Ekwa Bastos'), 120);
select trevando_test.bulk_orders(t.s('Carthage Lac'), 90);
set role authenticated;
do $$
declare
  v_first jsonb;
  v_next jsonb;
begin
  perform t.login('clarisse.owner@example.test');
  perform t.eq(t.pages(t.w('Maison Ekwa'), t.s('Ekwa Bastos')), array[50, 50, 28], 'pages of Ekwa Bastos');
  perform t.eq(t.pages(t.w('Atelier Carthage'), t.s('Carthage Lac')), array[50, 50, 0], 'pages of Carthage Lac');
  -- Newest first, and the cursor continues strictly after its row.
  v_first := ardisto.trevando_feed_v2(t.w('Maison Ekwa'), t.s('Ekwa Bastos'), null);
  v_next := ardisto.trevando_feed_v2(t.w('Maison Ekwa'), t.s('Ekwa Bastos'), (v_first -> 49 ->> 'delivery_id')::uuid);
  perform t.ok((v_first -> 0 ->> 'invoice_number') like 'BST-%', 'seed orders are newer than bulk ones');
  perform t.ok(not exists (select 1 from jsonb_array_elements(v_first) a, jsonb_array_elements(v_next) b
                           where a ->> 'delivery_id' = b ->> 'delivery_id'), 'pages do not overlap');
  perform t.fails(format('select ardisto.trevando_feed_v2(%L, %L, %L)', t.w('Maison Ekwa'), t.s('Ekwa Bastos'),
                         t.d('AKW-1001')), '22023', 'cursor of another store');
  perform t.login('youssef.courier@example.test');
  perform t.fails(format('select ardisto.trevando_feed_v2(%L, %L, null)', t.w('Maison Ekwa'), t.s('Ekwa Bastos')),
                  '42501', 'feed of a store without scope');
end
$$;

-- S6: the answer of a committed declaration is lost; the identical retry (same k, same and now
-- stale r) succeeds and changes nothing.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1006');
  r bigint := t.rev('AKW-1006');
  k text := '1715774400000000-' || t.d('AKW-1006') || '-cash_declared';
  first jsonb;
  retry jsonb;
begin
  perform t.login('jean.courier@example.test');
  first := ardisto.trevando_command_v1(w => w, d => d, r => r, k => k, kind => 'cash_declared',
                                       data => '{"amount_minor": 29000, "currency_code": "XAF"}', reason => 'Jean');
  retry := ardisto.trevando_command_v1(w => w, d => d, r => r, k => k, kind => 'cash_declared',
                                       data => '{"amount_minor": 29000, "currency_code": "XAF"}', reason => 'Jean');
  perform t.eq(retry ->> 'replayed', 'true', 'S6 retry replayed');
  perform t.eq(retry ->> 'event_id', first ->> 'event_id', 'S6 same event');
  perform t.eq(t.count_events('AKW-1006', 'cash_declared'), 1::bigint, 'S6 one cash declaration');
  perform t.eq(t.ledger_sum('AKW-1006', 'cash_declared'), 29000::numeric, 'S6 one ledger amount');
  perform t.eq(t.keys_like(k), 1::bigint, 'S6 one mutation key');
  perform t.eq(t.rev('AKW-1006'), r + 1, 'S6 revision raised once');
end
$$;

-- S8: partial and full deposit confirmation; the own-order rule; a manager without the cash right.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  decl uuid := t.event('AKW-1012', 'cash_declared');
  courier jsonb;
  r jsonb;
begin
  perform t.login('ines.supervisor@example.test');
  perform ardisto.trevando_command_v1(w, t.d('AKW-1012'), t.rev('AKW-1012'), 's8-1', 'cash_received',
    jsonb_build_object('declaration_id', decl, 'amount_minor', 2000, 'currency_code', 'XAF'), 'Inès Mansour');
  r := t.row('AKW-1012');
  perform t.eq(r -> 'financial' ->> 'cash_to_deposit_minor', '3000', 'S8 3 000 still to deposit');
  perform t.eq(r ->> 'workflow_status', 'delivered', 'S8 not yet deposited');
  perform ardisto.trevando_command_v1(w, t.d('AKW-1012'), t.rev('AKW-1012'), 's8-2', 'cash_received',
    jsonb_build_object('declaration_id', decl, 'amount_minor', 3000, 'currency_code', 'XAF'), 'Inès Mansour');
  perform t.eq(t.row('AKW-1012') ->> 'workflow_status', 'deposited', 'S8 deposited');

  perform t.login('samuel.manager@example.test');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, t.d('BST-2003'),
                         t.rev('BST-2003'), 's8-3', 'cash_received',
                         jsonb_build_object('declaration_id', t.event('BST-2003', 'cash_declared'),
                                            'amount_minor', 4550, 'currency_code', 'EUR'), 'ok'),
                  '42501', 'S8 manager without the cash right');

  perform t.login('clarisse.owner@example.test');
  courier := ardisto.trevando_owner_courier_v1(w, t.s('Ekwa Bastos'));
  perform t.eq(courier ->> 'store_id', t.s('Ekwa Bastos')::text, 'S8 courier profile on Shop B');
  perform t.ok((select (c ->> 'can_work_as_courier')::boolean from jsonb_array_elements(ardisto.trevando_context_v1()) c
                where c ->> 'store_name' = 'Ekwa Bastos'), 'S8 owner now a courier of Shop B');
  perform ardisto.trevando_claim_v1(w, t.d('BST-2001'), t.rev('BST-2001'), 's8-claim');
  perform ardisto.trevando_command_v1(w, t.d('BST-2001'), t.rev('BST-2001'), 's8-cash', 'cash_declared',
    '{"amount_minor": 10000, "currency_code": "XAF"}', 'Clarisse Ekwa');
  r := t.row('BST-2001');
  perform t.eq(r -> 'is_mine', 'true'::jsonb, 'S8 her own order');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, t.d('BST-2001'),
                         t.rev('BST-2001'), 's8-own', 'cash_received',
                         jsonb_build_object('declaration_id', t.event('BST-2001', 'cash_declared'),
                                            'amount_minor', 10000, 'currency_code', 'XAF'), 'ok'),
                  '42501', 'S8 confirming cash on her own order');
end
$$;

-- S9: deferral, suspension and resumption on A06 (Jean).
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1006');
  defer uuid;
  lines jsonb := jsonb_build_array(
    jsonb_build_object('order_line_id', t.line('AKW-1006', 1), 'quantity_milliunits', 3000),
    jsonb_build_object('order_line_id', t.line('AKW-1006', 2), 'quantity_milliunits', 2000));
begin
  perform t.login('jean.courier@example.test');
  perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1006'), 's9-defer', 'defer', '{}', 'Client absent');
  perform t.eq(t.row('AKW-1006') -> 'is_on_hold', 'false'::jsonb, 'S9 a deferral alone does not suspend');
  defer := t.event('AKW-1006', 'defer');
  perform t.fails(format('select ardisto.trevando_hold_v1(%L, %L, %s, %L, %L, %L, null, %L)', w, d,
                         t.rev('AKW-1006'), 's9-self', 'defer_confirmed', defer, 'ok'),
                  '42501', 'S9 courier confirming his own deferral');
  perform t.login('samuel.manager@example.test');
  perform ardisto.trevando_hold_v1(w, d, t.rev('AKW-1006'), 's9-confirm', 'defer_confirmed', defer, null,
                                   'Samuel Nkodo');
  perform t.eq(t.row('AKW-1006') -> 'is_on_hold', 'true'::jsonb, 'S9 suspended');
  perform t.login('jean.courier@example.test');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, d, t.rev('AKW-1006'),
                         's9-blocked', 'status',
                         jsonb_build_object('status', 'delivered', 'proof', 'Reçu', 'lines', lines), 'ok'),
                  'P0001', 'S9 delivery refused while on hold');
  perform t.login('samuel.manager@example.test');
  perform ardisto.trevando_hold_v1(w, d, t.rev('AKW-1006'), 's9-resume', 'resume', null, null, 'Samuel Nkodo');
  perform t.eq(t.row('AKW-1006') -> 'is_on_hold', 'false'::jsonb, 'S9 resumed');
  perform t.login('jean.courier@example.test');
  perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1006'), 's9-deliver', 'status',
    jsonb_build_object('status', 'delivered', 'proof', 'Reçu', 'lines', lines), 'Remis');
  perform t.eq(t.row('AKW-1006') ->> 'workflow_status', 'delivered', 'S9 delivered after resumption');
end
$$;

-- S10: cancelling a failed order adds its value to today's cancellations; the confirmed return
-- closes it.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('AKW-1017');
  before_cancelled numeric;
  r jsonb;
begin
  perform t.login('samuel.manager@example.test');
  select (x ->> 'cancelled_minor')::numeric into before_cancelled
    from jsonb_array_elements(ardisto.trevando_dashboard_v1(w, t.s('Ekwa Akwa'), '2024-05-15', '2024-05-15', t.m('Jean Mbarga')) -> 'rows') x
   where x ->> 'currency_code' = 'XAF';
  perform t.login('jean.courier@example.test');
  perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1017'), 's10-cancel', 'status', '{"status": "cancelled"}',
                                      'Client a refusé');
  perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1017'), 's10-return', 'return_declared',
    jsonb_build_object('order_line_id', t.line('AKW-1017', 1), 'quantity_milliunits', 1000), 'Radio rapportée');
  perform t.login('samuel.manager@example.test');
  perform t.eq((select (x ->> 'cancelled_minor')::numeric
                from jsonb_array_elements(ardisto.trevando_dashboard_v1(w, t.s('Ekwa Akwa'), '2024-05-15', '2024-05-15',
                                                                        t.m('Jean Mbarga')) -> 'rows') x
                where x ->> 'currency_code' = 'XAF') - coalesce(before_cancelled, 0), 15000::numeric,
               'S10 today''s cancellations grew by 15 000');
  perform ardisto.trevando_command_v1(w, d, t.rev('AKW-1017'), 's10-received', 'return_received',
    jsonb_build_object('declaration_id', t.event('AKW-1017', 'return_declared'), 'quantity_milliunits', 1000,
                       'condition', 'sellable'), 'Samuel Nkodo');
  r := t.row('AKW-1017');
  perform t.eq(r ->> 'status', 'returned', 'S10 returned');
  perform t.eq(r ->> 'workflow_status', 'cancelled', 'S10 workflow cancelled');
  perform t.eq(r -> 'courier_member_id', 'null'::jsonb, 'S10 courier cleared');
end
$$;

-- S11: reassignment, claim and release of A04; cancellation of A01 at the depot; raw refusals.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  r jsonb;
  revs bigint[];
begin
  perform t.login('samuel.manager@example.test');
  perform t.ok(exists (select 1 from jsonb_array_elements(ardisto.trevando_courier_roster_v1(w, t.s('Ekwa Akwa'))) c
                       where c ->> 'label' = 'Jean Mbarga'), 'S11 Jean on the roster');
  perform ardisto.trevando_reassign_v1(w, t.d('AKW-1004'), t.rev('AKW-1004'), 's11-reassign', t.m('Jean Mbarga'),
                                       'Aïcha en congé');
  perform t.login('jean.courier@example.test');
  r := t.row('AKW-1004');
  perform t.eq(r -> 'is_mine', 'true'::jsonb, 'S11 reserved to Jean');
  perform t.eq(r -> 'can_claim', 'true'::jsonb, 'S11 Jean may take it');
  perform t.eq(r ->> 'workflow_status', 'planned', 'S11 reserved, not taken');
  perform ardisto.trevando_claim_v1(w, t.d('AKW-1004'), t.rev('AKW-1004'), 's11-claim');
  perform ardisto.trevando_release_v1(w, t.d('AKW-1004'), t.rev('AKW-1004'), 's11-release', 'Trop loin');
  r := t.row('AKW-1004');
  perform t.eq(r ->> 'status', 'planned', 'S11 back to planned');
  perform t.eq(r -> 'courier_member_id', 'null'::jsonb, 'S11 free again');
  perform t.login('samuel.manager@example.test');
  perform ardisto.trevando_cancel_at_depot_v1(w, t.d('AKW-1001'), t.rev('AKW-1001'), 's11-cancel', 'Doublon');
  perform t.eq(t.row('AKW-1001') ->> 'workflow_status', 'cancelled', 'S11 cancelled at the depot');

  revs := array[t.rev('AKW-1013'), t.rev('AKW-1002')];
  perform t.fails(format('select ardisto.trevando_release_v1(%L, %L, %s, %L, %L)', w, t.d('AKW-1013'),
                         t.rev('AKW-1013'), 's11-r1', 'ok'), 'P0001', 'S11 release after cash');
  perform t.fails(format('select ardisto.trevando_reassign_v1(%L, %L, %s, %L, %L, %L)', w, t.d('AKW-1002'),
                         t.rev('AKW-1002'), 's11-r2', t.m('Youssef Trabelsi'), 'ok'),
                  '23503', 'S11 courier of another workspace');
  perform t.login('aicha.courier@example.test');
  perform t.fails(format('select ardisto.trevando_reassign_v1(%L, %L, %s, %L, %L, %L)', w, t.d('AKW-1002'),
                         t.rev('AKW-1002'), 's11-r3', t.m('Aïcha Bello'), 'ok'),
                  '42501', 'S11 reassignment by a courier');
  perform t.eq(array[t.rev('AKW-1013'), t.rev('AKW-1002')], revs, 'S11 refusals change nothing');
end
$$;
reset role;
