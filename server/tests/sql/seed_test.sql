-- The demo seed (clock frozen at 2024-05-15T12:00:00Z): every order where the scenarios expect
-- it, built through the mutation rules, and reset() giving the same data again.

create function t.seed_check() returns void
language plpgsql
as $$
declare
  c record;
  r jsonb;
begin
  perform t.login('clarisse.owner@example.test');
  for c in select * from (values
    ('AKW-1001', 'planned', '{"remaining_minor": "24500"}'),
    ('AKW-1002', 'planned', '{}'),
    ('AKW-1003', 'planned', '{}'),
    ('AKW-1004', 'planned', '{}'),
    ('AKW-1005', 'planned', '{}'),
    ('AKW-1006', 'assigned', '{}'),
    ('AKW-1007', 'assigned', '{}'),
    ('AKW-1008', 'assigned', '{}'),
    ('AKW-1009', 'assigned', '{}'),
    ('AKW-1010', 'partially_delivered', '{"sale_confirmation_pending_minor": "18000", "unsold_minor": "18000"}'),
    ('AKW-1011', 'delivered', '{"sale_confirmation_pending_minor": "25000"}'),
    ('AKW-1012', 'delivered', '{"cash_to_deposit_minor": "5000"}'),
    ('AKW-1013', 'delivered', '{"cash_to_deposit_minor": "10000", "deposited_minor": "2000"}'),
    ('AKW-1014', 'deposited', '{"deposited_minor": "16000", "invoice_extra_minor": "1000"}'),
    ('AKW-1015', 'deposited', '{"deposited_minor": "22000"}'),
    ('AKW-1016', 'delivered', '{"uncollected_sales_minor": "4000"}'),
    ('AKW-1017', 'recovery_pending', '{}'),
    ('AKW-1018', 'recovery_pending', '{"cancelled_minor": "6000"}'),
    ('AKW-1019', 'cancelled', '{}'),
    ('AKW-1020', 'cancelled', '{"cancelled_minor": "4500"}'),
    ('AKW-1021', 'planned', '{}'),
    ('AKW-1022', 'deposited', '{}'),
    ('BST-2001', 'planned', '{}'),
    ('BST-2002', 'assigned', '{}'),
    ('BST-2003', 'delivered', '{"currency_code": "EUR", "cash_to_deposit_minor": "4550"}'),
    ('BST-2004', 'deposited', '{"currency_code": "EUR", "deposited_minor": "12500"}'),
    ('BST-2005', 'planned', '{"currency_code": "EUR"}'),
    ('BST-2006', 'deposited', '{"currency_code": "NGN"}'),
    ('BST-2007', 'cancelled', '{}'),
    ('BST-2008', 'planned', '{}'),
    ('CRT-3001', 'planned', '{"currency_code": "TND"}'),
    ('CRT-3002', 'planned', '{}'),
    ('CRT-3003', 'assigned', '{}'),
    ('CRT-3004', 'partially_delivered', '{"sale_confirmation_pending_minor": "28500"}'),
    ('CRT-3005', 'delivered', '{"cash_to_deposit_minor": "10005"}'),
    ('CRT-3006', 'deposited', '{}'),
    ('CRT-3007', 'recovery_pending', '{}'),
    ('CRT-3008', 'cancelled', '{}'),
    ('CRT-3009', 'assigned', '{"currency_code": "EUR"}'),
    ('CRT-3010', 'deposited', '{"currency_code": "EUR"}')) as x(invoice, workflow, figures) loop
    r := t.row(c.invoice);
    perform t.eq(r ->> 'workflow_status', c.workflow, c.invoice || ' workflow');
    perform t.ok(r -> 'financial' @> c.figures::jsonb, c.invoice || ' figures ' || c.figures || ' in '
                                                        || (r -> 'financial')::text);
  end loop;

  -- Details the screens rely on.
  perform t.eq(t.row('AKW-1004') ->> 'courier_name', 'Aïcha Bello', 'A04 reserved for Aïcha');
  perform t.eq(t.row('AKW-1004') -> 'has_custody', 'false'::jsonb, 'A04 not taken');
  perform t.eq(t.row('AKW-1005') -> 'stock_binding_required', 'true'::jsonb, 'A05 stock binding');
  perform t.eq(t.row('AKW-1021') -> 'invoice_voided', 'true'::jsonb, 'A21 voided');
  perform t.eq(t.row('AKW-1009') -> 'is_on_hold', 'true'::jsonb, 'A09 suspended');
  perform t.eq(t.row('AKW-1007') ->> 'last_activity_at', '2024-05-15T10:00:00.000000Z', 'A07 idle for two hours');
  perform t.eq(t.row('AKW-1006') ->> 'dispatched_at', '2024-05-15T11:50:00.000000Z', 'A06 claimed at T-10min');
  perform t.eq(t.row('AKW-1006') -> 'destination' ->> 'latitude', '4.0483', 'A06 coordinates');
  perform t.eq(t.row('AKW-1002') ? 'destination', false, 'A02 address only');
  perform t.eq(t.row('AKW-1003') ->> 'status', 'ready_for_pickup', 'A03 ready for pickup');
  perform t.eq(jsonb_array_length(t.row('AKW-1008') -> 'events'), 2, 'A08 claim and deferral');
  perform t.ok(t.status_declaration_pending_seed(), 'declarations pending as the figures say');
  perform t.login('jean.courier@example.test');
  perform t.eq(t.row('AKW-1001') -> 'can_claim', 'true'::jsonb, 'A01 claimable by Jean');
  perform t.eq(t.row('AKW-1005') -> 'can_claim', 'false'::jsonb, 'A05 not claimable');
  perform t.eq(t.row('BST-2008') ->> 'courier_name', 'Jean Mbarga', 'B08 reserved for Jean');
end;
$$;

-- Orders whose pending flag is on are exactly those with a line declared above its confirmation.
create function t.status_declaration_pending_seed() returns boolean
language sql security definer
as $$
  select bool_and((f).confirmation_pending = exists (select 1 from ardisto.delivery_lines l
                                                     where l.delivery_id = d.id
                                                       and l.delivered_milliunits > l.confirmed_milliunits))
  from (select d.*, ardisto.figures(d) as f from ardisto.deliveries d) d
$$;

-- The cached cash totals equal what the events say.
create function t.cached_totals_consistent() returns boolean
language sql security definer
as $$
  select bool_and(d.cash_declared_minor = coalesce(x.declared, 0) and d.deposited_minor = coalesce(x.received, 0))
  from ardisto.deliveries d
  left join (select delivery_id,
                    sum((payload ->> 'amount_minor')::bigint) filter (where kind = 'cash_declared') as declared,
                    sum((payload ->> 'amount_minor')::bigint) filter (where kind = 'cash_received') as received
             from ardisto.delivery_events group by delivery_id) x on x.delivery_id = d.id
$$;

create function t.counts() returns jsonb
language sql security definer
as $$
  select jsonb_build_object(
    'deliveries', (select count(*) from ardisto.deliveries),
    'events', (select count(*) from ardisto.delivery_events),
    'ledger', (select sum(amount) from ardisto.ledger),
    'members', (select count(*) from ardisto.team_members),
    'invitations', (select count(*) from ardisto.invitations),
    'waiting', (select count(*) from ardisto.waiting_invoices),
    'rates', (select count(*) from ardisto.delivery_rates),
    'proofs', (select count(*) from ardisto.handover_proofs),
    'users', (select count(*) from auth.users))
$$;

create function t.q(p_sql text) returns text
language plpgsql security definer
as $$
declare
  v text;
begin
  execute p_sql into v;
  return v;
end;
$$;
grant execute on all functions in schema t to authenticated;

set role authenticated;
select t.seed_check();
reset role;

do $$
begin
  perform t.ok(t.cached_totals_consistent(), 'cached cash totals');
  perform t.eq(t.q($q$select count(*) from ardisto.deliveries where revision = 1
                      and exists (select 1 from ardisto.delivery_events e where e.delivery_id = deliveries.id)$q$),
               '0', 'every order with events has a raised revision');
  perform t.eq(t.q($q$select count(*) from ardisto.delivery_events where kind <> 'claim' and reason is null$q$),
               '0', 'every event but claims has a reason');
  perform t.eq(t.q($q$select count(*) from ardisto.outbox where kind = 'invitation' and link like 'https://%/join#invite=%'$q$),
               '4', 'invitation links mailed');
  perform t.eq(t.q($q$select count(*) from ardisto.invitations i
                      where exists (select 1 from ardisto.outbox o where o.link like '%' || encode(i.token_sha256, 'hex'))$q$),
               '0', 'only token hashes stored');
  perform t.eq(t.q($q$select count(*) from auth.users where encrypted_password is null$q$), '0',
               'every demo account has a password');
end
$$;

-- reset(): accounts created since are removed, the demo data come back identical.
create temporary table seeded as select t.counts() as c;
select auth.create_user('someone.new@example.test', 'a password', '{}', true);
select trevando_test.void_invoice(t.d('AKW-1001'));
select trevando_test.bulk_orders(t.s('Ekwa Akwa'), 5, true);
select trevando_test.reset();
do $$
begin
  perform t.eq(t.counts(), (select c from seeded), 'reset gives the same data set');
end
$$;
set role authenticated;
select t.seed_check();
reset role;
