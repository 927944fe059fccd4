-- The dashboard's figures that come from the orders' events rather than the ledger: the outstanding
-- part of each cash declaration (receipts count only for the declaration they name), the sales
-- awaiting confirmation by the period of the order's latest delivery declaration, and voided orders
-- left out of everything. Checked as what Jean's row of Ekwa Akwa gains, today and yesterday.
--
-- DSH-1 (2 × 5 000): declared partially then fully delivered, 1 of 2 confirmed; cash 6 000 and 3 000
--   declared, 2 500 and 3 000 received (one declaration still owes 3 500, the other nothing).
-- DSH-2 (1 × 4 000): cash 4 000 declared and received in full.
-- DSH-3 (1 × 7 000): delivered and 1 500 declared, then voided.
-- DSH-4 (1 × 2 000): 2 000 declared, moved to yesterday.
-- Then DSH-1's latest delivery declaration is moved to yesterday: its pending sale goes with it.

select ardisto.create_delivery(t.s('Ekwa Akwa'), 'ORD-' || n, n, 'XAF',
  jsonb_build_array(jsonb_build_object('label', 'Article', 'quantity_milliunits', q, 'unit_price_minor', p)), 0,
  timestamptz '2024-05-15 08:00Z')
from (values ('DSH-1', 2000, 5000), ('DSH-2', 1000, 4000), ('DSH-3', 1000, 7000), ('DSH-4', 1000, 2000)) x(n, q, p);

create function t.jean_row(p_day date) returns jsonb
language plpgsql
as $$
begin
  perform t.login('samuel.manager@example.test');
  return (select coalesce(max(r::text)::jsonb, '{}') from jsonb_array_elements(
            ardisto.trevando_dashboard_v1(t.w('Maison Ekwa'), t.s('Ekwa Akwa'), p_day, p_day, null) -> 'rows') r
          where r ->> 'currency_code' = 'XAF' and r ->> 'courier_member_id' = t.m('Jean Mbarga')::text);
end;
$$;

create function t.command(p_email text, p_invoice text, p_key text, p_kind text, p_data jsonb) returns void
language plpgsql
as $$
begin
  perform t.login(p_email);
  perform ardisto.trevando_command_v1(t.w('Maison Ekwa'), t.d(p_invoice), t.rev(p_invoice), p_key, p_kind, p_data,
                                      'Test');
end;
$$;

create function t.lines(p_invoice text, p_quantity integer) returns jsonb
language sql stable security definer
as $$
  select jsonb_build_array(jsonb_build_object('order_line_id', t.line(p_invoice, 1), 'quantity_milliunits', p_quantity))
$$;

create function t.delta(p_after jsonb, p_before jsonb, p_key text) returns numeric
language sql immutable
as $$ select coalesce((p_after ->> p_key)::numeric, 0) - coalesce((p_before ->> p_key)::numeric, 0) $$;

create function t.cash(p_amount integer) returns jsonb
language sql immutable
as $$ select jsonb_build_object('amount_minor', p_amount, 'currency_code', 'XAF') $$;

grant execute on all functions in schema t to authenticated;

set role authenticated;
create temporary table before as select t.jean_row('2024-05-15') as today, t.jean_row('2024-05-14') as yesterday;

do $$
declare
  jean constant text := 'jean.courier@example.test';
  samuel constant text := 'samuel.manager@example.test';
  first_cash uuid;
  second_cash uuid;
  n text;
begin
  foreach n in array array['DSH-1', 'DSH-2', 'DSH-3', 'DSH-4'] loop
    perform t.login(jean);
    perform ardisto.trevando_claim_v1(t.w('Maison Ekwa'), t.d(n), t.rev(n), lower(n) || '-claim');
  end loop;

  perform t.command(jean, 'DSH-1', 'dsh1-partial', 'status',
                    jsonb_build_object('status', 'partially_delivered', 'proof', 'Bon', 'lines', t.lines('DSH-1', 1000)));
  perform t.command(jean, 'DSH-1', 'dsh1-delivered', 'status',
                    jsonb_build_object('status', 'delivered', 'proof', 'Bon', 'lines', t.lines('DSH-1', 2000)));
  perform t.command(samuel, 'DSH-1', 'dsh1-confirm', 'delivery_confirmed',
                    jsonb_build_object('declaration_id', t.event('DSH-1', 'status'), 'lines', t.lines('DSH-1', 1000)));
  perform t.command(jean, 'DSH-1', 'dsh1-cash-1', 'cash_declared', t.cash(6000));
  first_cash := t.event('DSH-1', 'cash_declared');
  perform t.command(jean, 'DSH-1', 'dsh1-cash-2', 'cash_declared', t.cash(3000));
  second_cash := t.event('DSH-1', 'cash_declared');
  perform t.command(samuel, 'DSH-1', 'dsh1-in-1', 'cash_received',
                    t.cash(2500) || jsonb_build_object('declaration_id', first_cash));
  perform t.command(samuel, 'DSH-1', 'dsh1-in-2', 'cash_received',
                    t.cash(3000) || jsonb_build_object('declaration_id', second_cash));

  perform t.command(jean, 'DSH-2', 'dsh2-cash', 'cash_declared', t.cash(4000));
  perform t.command(samuel, 'DSH-2', 'dsh2-in', 'cash_received',
                    t.cash(4000) || jsonb_build_object('declaration_id', t.event('DSH-2', 'cash_declared')));

  perform t.command(jean, 'DSH-3', 'dsh3-delivered', 'status',
                    jsonb_build_object('status', 'delivered', 'proof', 'Bon', 'lines', t.lines('DSH-3', 1000)));
  perform t.command(jean, 'DSH-3', 'dsh3-cash', 'cash_declared', t.cash(1500));

  perform t.command(jean, 'DSH-4', 'dsh4-cash', 'cash_declared', t.cash(2000));
  perform t.eq((t.delivery('DSH-1')).cash_to_deposit_minor, 3500::bigint, 'DSH-1 still owes the first declaration''s rest');
end
$$;

-- Today, before anything is moved: DSH-1's pending sale is Jean's, DSH-4's declaration counts.
do $$
declare
  b record;
  now_row jsonb := t.jean_row('2024-05-15');
  c record;
begin
  select * into b from before;
  for c in select * from (values ('sold_minor', 5000), ('cash_declared_minor', 6000 + 3000 + 4000 + 1500 + 2000),
                                 ('deposited_minor', 2500 + 3000 + 4000), ('cash_to_deposit_minor', 3500 + 1500 + 2000),
                                 ('sale_confirmation_pending_minor', 5000 + 7000)) as x(key, delta) loop
    perform t.eq(t.delta(now_row, b.today, c.key), c.delta::numeric, 'before voiding: ' || c.key);
  end loop;
end
$$;
reset role;

select trevando_test.void_invoice(t.d('DSH-3'));
update ardisto.delivery_events set occurred_at = occurred_at - interval '1 day'
 where id in (t.event('DSH-4', 'cash_declared'), t.event('DSH-1', 'status'));
update ardisto.ledger set business_day = business_day - 1, occurred_at = occurred_at - interval '1 day'
 where event_id = t.event('DSH-4', 'cash_declared');

set role authenticated;
do $$
declare
  b record;
  today jsonb := t.jean_row('2024-05-15');
  yesterday jsonb := t.jean_row('2024-05-14');
  c record;
begin
  select * into b from before;
  for c in select * from (values
    ('today', 'sold_minor', 5000), ('today', 'cash_declared_minor', 6000 + 3000 + 4000),
    ('today', 'deposited_minor', 2500 + 3000 + 4000), ('today', 'cash_to_deposit_minor', 3500),
    ('today', 'sale_confirmation_pending_minor', 0), ('today', 'cancelled_minor', 0),
    ('yesterday', 'sold_minor', 0), ('yesterday', 'cash_declared_minor', 2000), ('yesterday', 'deposited_minor', 0),
    ('yesterday', 'cash_to_deposit_minor', 2000), ('yesterday', 'sale_confirmation_pending_minor', 5000))
    as x(day, key, delta) loop
    perform t.eq(t.delta(case c.day when 'today' then today else yesterday end,
                         case c.day when 'today' then b.today else b.yesterday end, c.key),
                 c.delta::numeric, c.day || ': ' || c.key);
  end loop;
end
$$;
reset role;
