-- Money rules on small known orders: line values (half up), the per-order financial record
-- through a partial delivery, repeated confirmations, cash, returns and closure, the ledger, and
-- the summary and dashboard figures these moves add.

-- M-1: 2.5 × 3 333 (value 8 333) + 3 × 1 000, fee 500: total 11 833.
-- M-2: 1 × 7 000, failed then cancelled and brought back. M-3: 2 × 1 250, cancelled at the depot.
select ardisto.create_delivery(t.s('Ekwa Akwa'), 'ORD-M1', 'M-1', 'XAF',
  '[{"label": "Tissu", "quantity_milliunits": 2500, "unit_price_minor": 3333},
    {"label": "Perles", "quantity_milliunits": 3000, "unit_price_minor": 1000}]', 500,
  timestamptz '2024-05-15 08:00Z');
select ardisto.create_delivery(t.s('Ekwa Akwa'), 'ORD-M2', 'M-2', 'XAF',
  '[{"label": "Lampe", "quantity_milliunits": 1000, "unit_price_minor": 7000}]', 0, timestamptz '2024-05-15 08:01Z');
select ardisto.create_delivery(t.s('Ekwa Akwa'), 'ORD-M3', 'M-3', 'XAF',
  '[{"label": "Bol", "quantity_milliunits": 2000, "unit_price_minor": 1250}]', 0, timestamptz '2024-05-15 08:02Z');

create function t.fin(p_invoice text) returns jsonb
language sql security definer
as $$
  select ardisto.financial_json(f.currency_code, f.invoice_total, f.extra, f.planned, f.confirmed_sales,
                                f.sale_pending, f.cash_declared, f.deposited, f.cash_to_deposit, f.uncollected,
                                f.unsold, f.cancelled, f.remaining)
  from ardisto.deliveries d, ardisto.figures(d) f where d.invoice_number = p_invoice
$$;
grant execute on function t.fin(text) to authenticated;

-- Financial figures of the record against expected values (only the keys given).
create function t.fin_is(p_invoice text, p_expected jsonb, p_what text) returns void
language plpgsql
as $$
declare
  v_fin jsonb := t.fin(p_invoice);
  k text;
begin
  for k in select jsonb_object_keys(p_expected) loop
    perform t.eq(v_fin ->> k, p_expected ->> k, p_what || ': ' || k);
  end loop;
end;
$$;
grant execute on function t.fin_is(text, jsonb, text) to authenticated;

-- Summary and dashboard of Ekwa Akwa for the business day, as Samuel (courier filter optional).
create function t.summary_row(p_courier uuid) returns jsonb
language plpgsql
as $$
begin
  perform t.login('samuel.manager@example.test');
  return (select r from jsonb_array_elements(
            (ardisto.trevando_financial_summary_v1(t.w('Maison Ekwa'), t.s('Ekwa Akwa'), null, null, p_courier))
              -> case when p_courier is null then 'currency_rows' else 'courier_rows' end) r
          where r ->> 'currency_code' = 'XAF' and r ->> 'courier_member_id' is not distinct from p_courier::text);
end;
$$;

create function t.dashboard_row(p_courier uuid) returns jsonb
language plpgsql
as $$
begin
  perform t.login('samuel.manager@example.test');
  return (select coalesce(r, '{}') from jsonb_array_elements(
            (ardisto.trevando_dashboard_v1(t.w('Maison Ekwa'), t.s('Ekwa Akwa'), date '2024-05-15', date '2024-05-15',
                                           null)) -> 'rows') r
          where r ->> 'currency_code' = 'XAF' and r ->> 'courier_member_id' is not distinct from p_courier::text);
end;
$$;

create function t.delta(p_after jsonb, p_before jsonb, p_key text) returns numeric
language sql immutable
as $$ select coalesce((p_after ->> p_key)::numeric, 0) - coalesce((p_before ->> p_key)::numeric, 0) $$;

grant execute on all functions in schema t to authenticated;

set role authenticated;
create temporary table before as
  select t.summary_row(null) as shop, t.summary_row(t.m('Jean Mbarga')) as jean,
         t.dashboard_row(t.m('Jean Mbarga')) as dash_jean, t.dashboard_row(null) as dash_none;

do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('M-1');
  tissu uuid := t.line('M-1', 1);
  perles uuid := t.line('M-1', 2);
  decl uuid;
  cash uuid;
  ret uuid;
begin
  perform t.fin_is('M-1', '{"planned_minor": "11333", "invoice_total_minor": "11833", "invoice_extra_minor": "500",
                            "unsold_minor": "11333", "remaining_minor": "11833", "confirmed_sales_minor": "0"}',
                   'new order');
  perform t.login('jean.courier@example.test');
  perform ardisto.trevando_claim_v1(w, d, t.rev('M-1'), 'm1-claim');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-partial', 'status',
    jsonb_build_object('status', 'partially_delivered', 'proof', 'Bon 17',
      'lines', jsonb_build_array(jsonb_build_object('order_line_id', tissu, 'quantity_milliunits', 1500),
                                 jsonb_build_object('order_line_id', perles, 'quantity_milliunits', 3000))),
    'Une partie du tissu refusée');
  -- v(1 500 × 3 333 / 1 000) = 4 999.5, rounded half up.
  perform t.fin_is('M-1', '{"sale_confirmation_pending_minor": "8000", "unsold_minor": "3333",
                            "confirmed_sales_minor": "0"}', 'after the partial declaration');
  perform t.eq(t.row('M-1') -> 'delivery_confirmation_pending', 'true'::jsonb, 'declaration pending');
  perform t.eq(t.row('M-1') ->> 'workflow_status', 'partially_delivered', 'partial workflow');
  decl := t.event('M-1', 'status');

  perform t.login('samuel.manager@example.test');
  perform t.fails(format('select ardisto.trevando_command_v1(%L, %L, %s, %L, %L, %L, %L)', w, d, t.rev('M-1'),
                         'm1-over', 'delivery_confirmed',
                         jsonb_build_object('declaration_id', decl,
                           'lines', jsonb_build_array(jsonb_build_object('order_line_id', tissu,
                                                                         'quantity_milliunits', 1501))), 'ok'),
                  '22023', 'confirming more than declared');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-confirm-1', 'delivery_confirmed',
    jsonb_build_object('declaration_id', decl,
      'lines', jsonb_build_array(jsonb_build_object('order_line_id', tissu, 'quantity_milliunits', 1000),
                                 jsonb_build_object('order_line_id', perles, 'quantity_milliunits', 3000))),
    'Samuel Nkodo');
  perform t.fin_is('M-1', '{"confirmed_sales_minor": "6333", "sale_confirmation_pending_minor": "1667"}',
                   'after a lower confirmation');
  perform t.eq(t.row('M-1') -> 'delivery_confirmation_pending', 'true'::jsonb, 'still pending');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-confirm-2', 'delivery_confirmed',
    jsonb_build_object('declaration_id', decl,
      'lines', jsonb_build_array(jsonb_build_object('order_line_id', tissu, 'quantity_milliunits', 1500))),
    'Samuel Nkodo');
  perform t.fin_is('M-1', '{"confirmed_sales_minor": "8000", "sale_confirmation_pending_minor": "0"}',
                   'after the full confirmation');
  perform t.eq(t.row('M-1') -> 'delivery_confirmation_pending', 'false'::jsonb, 'no longer pending');
  perform t.eq(t.ledger_sum('M-1', 'sold'), 8000::numeric, 'sold booked as the confirmed value grew');
  perform t.eq(t.ledger_sum('M-1', 'sold_orders'), 1::numeric, 'one sold order');

  perform t.login('jean.courier@example.test');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-cash', 'cash_declared',
    '{"amount_minor": 9000, "currency_code": "XAF"}', 'Espèces encaissées');
  perform t.fin_is('M-1', '{"cash_declared_minor": "9000", "cash_to_deposit_minor": "9000",
                            "uncollected_sales_minor": "0", "remaining_minor": "2833"}', 'after the cash declaration');
  cash := t.event('M-1', 'cash_declared');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-return', 'return_declared',
    jsonb_build_object('order_line_id', tissu, 'quantity_milliunits', 1000), 'Tissu rapporté');
  ret := t.event('M-1', 'return_declared');

  perform t.login('samuel.manager@example.test');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-return-ok', 'return_received',
    jsonb_build_object('declaration_id', ret, 'quantity_milliunits', 1000, 'condition', 'sellable'), 'Samuel Nkodo');
  -- Everything is back or delivered: the partial delivery becomes a delivery.
  perform t.eq((t.delivery('M-1')).status, 'delivered', 'settled to delivered');
  perform t.fin_is('M-1', '{"unsold_minor": "0", "remaining_minor": "0"}', 'after the return');

  perform t.login('ines.supervisor@example.test');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-deposit-1', 'cash_received',
    jsonb_build_object('declaration_id', cash, 'amount_minor', 4000, 'currency_code', 'XAF'), 'Inès Mansour');
  perform t.fin_is('M-1', '{"deposited_minor": "4000", "cash_to_deposit_minor": "5000"}', 'after a first deposit');
  perform t.eq(t.row('M-1') ->> 'workflow_status', 'delivered', 'not yet deposited');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-1'), 'm1-deposit-2', 'cash_received',
    jsonb_build_object('declaration_id', cash, 'amount_minor', 5000, 'currency_code', 'XAF'), 'Inès Mansour');
  perform t.fin_is('M-1', '{"deposited_minor": "9000", "cash_to_deposit_minor": "0", "confirmed_sales_minor": "8000",
                            "uncollected_sales_minor": "0", "unsold_minor": "0", "cancelled_minor": "0"}',
                   'after the second deposit');
  perform t.eq(t.row('M-1') ->> 'workflow_status', 'deposited', 'deposited workflow');
  perform t.eq(t.ledger_sum('M-1', 'deposited'), 9000::numeric, 'deposits booked');
  perform t.eq(t.ledger_sum('M-1', 'cash_declared'), 9000::numeric, 'declaration booked');
end
$$;

-- Cancellation is booked once, whichever way the order closes.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  d uuid := t.d('M-2');
  ret uuid;
  r jsonb;
begin
  perform t.login('jean.courier@example.test');
  perform ardisto.trevando_claim_v1(w, d, t.rev('M-2'), 'm2-claim');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-2'), 'm2-failed', 'status', '{"status": "failed"}', 'Absent');
  perform t.eq(t.row('M-2') ->> 'workflow_status', 'recovery_pending', 'failed with the goods out');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-2'), 'm2-cancel', 'status', '{"status": "cancelled"}', 'Refus');
  perform t.fin_is('M-2', '{"cancelled_minor": "7000", "unsold_minor": "0", "remaining_minor": "0"}', 'cancelled');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-2'), 'm2-return', 'return_declared',
    jsonb_build_object('order_line_id', t.line('M-2', 1), 'quantity_milliunits', 1000), 'Rapportée');
  ret := t.event('M-2', 'return_declared');
  perform t.login('samuel.manager@example.test');
  perform ardisto.trevando_command_v1(w, d, t.rev('M-2'), 'm2-return-ok', 'return_received',
    jsonb_build_object('declaration_id', ret, 'quantity_milliunits', 1000, 'condition', 'quarantine'), 'Samuel');
  r := t.row('M-2');
  perform t.eq(r ->> 'status', 'returned', 'returned once the goods are back');
  perform t.eq(r ->> 'workflow_status', 'cancelled', 'cancelled workflow');
  perform t.eq(r -> 'courier_member_id', 'null'::jsonb, 'courier cleared');
  perform t.eq(r -> 'has_custody', 'false'::jsonb, 'custody ended');
  perform t.eq(t.ledger_sum('M-2', 'cancelled'), 7000::numeric, 'cancellation booked once');
  perform t.eq(t.ledger_sum('M-2', 'cancelled_orders'), 1::numeric, 'one cancelled order');

  perform ardisto.trevando_cancel_at_depot_v1(w, t.d('M-3'), t.rev('M-3'), 'm3-cancel', 'Client parti');
  perform t.eq(t.ledger_sum('M-3', 'cancelled'), 2500::numeric, 'depot cancellation booked');
  perform t.eq((t.row('M-3') -> 'events' -> -1 -> 'payload' ->> 'cancelled_minor'), '2500', 'cancel payload');
end
$$;

-- What the summary and dashboard gained: exactly these moves.
do $$
declare
  b record;
  shop jsonb := t.summary_row(null);
  jean jsonb := t.summary_row(t.m('Jean Mbarga'));
  dash_jean jsonb := t.dashboard_row(t.m('Jean Mbarga'));
  dash_none jsonb := t.dashboard_row(null);
  c record;
begin
  select * into b from before;
  for c in select * from (values
    ('period', 'sold_minor', 8000), ('period', 'deposited_minor', 9000), ('period', 'cash_declared_minor', 9000),
    ('period', 'cancelled_minor', 9500), ('period', 'sold_orders', 1), ('period', 'cancelled_orders', 2),
    ('current', 'sold_minor', 8000), ('current', 'deposited_minor', 9000), ('current', 'cash_declared_minor', 9000),
    ('current', 'cash_to_deposit_minor', 0), ('current', 'uncollected_sales_minor', 0),
    ('current', 'unsold_minor', -(11333 + 7000 + 2500)), ('current', 'cancelled_minor', 9500),
    ('current', 'sale_confirmation_pending_minor', 0)) as x(part, key, delta) loop
    perform t.eq(t.delta(shop -> c.part, b.shop -> c.part, c.key), c.delta::numeric, 'shop ' || c.part || ' ' || c.key);
  end loop;
  -- Jean's rows: his moves only (the depot cancellation had no courier).
  perform t.eq(t.delta(jean -> 'period', b.jean -> 'period', 'cancelled_minor'), 7000::numeric, 'Jean cancelled');
  perform t.eq(t.delta(jean -> 'period', b.jean -> 'period', 'sold_minor'), 8000::numeric, 'Jean sold');
  perform t.eq(jean ->> 'courier_label', 'Jean Mbarga', 'courier label');
  perform t.eq(t.delta(dash_jean, b.dash_jean, 'sold_minor'), 8000::numeric, 'dashboard sold');
  perform t.eq(t.delta(dash_jean, b.dash_jean, 'deposited_minor'), 9000::numeric, 'dashboard deposited');
  perform t.eq(t.delta(dash_jean, b.dash_jean, 'cash_declared_minor'), 9000::numeric, 'dashboard declared');
  perform t.eq(t.delta(dash_jean, b.dash_jean, 'cash_to_deposit_minor'), 0::numeric, 'dashboard to deposit');
  perform t.eq(t.delta(dash_jean, b.dash_jean, 'cancelled_minor'), 7000::numeric, 'dashboard cancelled');
  perform t.eq(t.delta(dash_none, b.dash_none, 'cancelled_minor'), 2500::numeric, 'unassigned cancelled');
end
$$;
reset role;

-- Over the whole history the ledger equals the per-order figures, store by store and currency.
do $$
declare
  bad record;
begin
  select * into bad from (
    select d.store_id, d.currency_code,
           sum((f).confirmed_sales) as sold, sum((f).deposited) as deposited, sum((f).cash_declared) as declared,
           sum((f).cancelled) as cancelled,
           (select coalesce(sum(amount), 0) from ardisto.ledger l join ardisto.deliveries x on x.id = l.delivery_id
             where l.store_id = d.store_id and l.currency_code = d.currency_code and not x.invoice_voided
               and key = 'sold') as l_sold,
           (select coalesce(sum(amount), 0) from ardisto.ledger l join ardisto.deliveries x on x.id = l.delivery_id
             where l.store_id = d.store_id and l.currency_code = d.currency_code and not x.invoice_voided
               and key = 'deposited') as l_deposited,
           (select coalesce(sum(amount), 0) from ardisto.ledger l join ardisto.deliveries x on x.id = l.delivery_id
             where l.store_id = d.store_id and l.currency_code = d.currency_code and not x.invoice_voided
               and key = 'cash_declared') as l_declared,
           (select coalesce(sum(amount), 0) from ardisto.ledger l join ardisto.deliveries x on x.id = l.delivery_id
             where l.store_id = d.store_id and l.currency_code = d.currency_code and not x.invoice_voided
               and key = 'cancelled') as l_cancelled
    from (select d.*, ardisto.figures(d) as f from ardisto.deliveries d where not d.invoice_voided) d
    group by d.store_id, d.currency_code) s
  where sold <> l_sold or deposited <> l_deposited or declared <> l_declared or cancelled <> l_cancelled
  limit 1;
  perform t.ok(bad is null, 'ledger equals the order figures: ' || coalesce(row_to_json(bad)::text, ''));
end
$$;
