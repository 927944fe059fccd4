-- Speed of the supervision dashboard. Most of its time went into one function call per cash
-- declaration of the shop (the amount received for it, each a separate query); the ledger was
-- joined to every order of every shop only to leave out voided invoices, and the orders with a sale
-- awaiting confirmation were looked for among all the shop's orders.

-- Voided invoices are few: the ledger leaves them out through this small index.
create index deliveries_voided on ardisto.deliveries(id) where invoice_voided;
-- Orders that still owe cash: the only ones whose declarations can have something to deposit
-- (with what the dashboard reads of them, so that the index alone answers).
create index deliveries_cash_owed on ardisto.deliveries(store_id) include (id, currency_code)
  where cash_to_deposit_minor > 0 and not invoice_voided;
-- Lines declared above their confirmation: the only orders with a sale awaiting confirmation.
create index delivery_lines_unconfirmed on ardisto.delivery_lines(delivery_id)
  where delivered_milliunits > confirmed_milliunits;

-- Same answer as before (rows, keys, values and order); only the way the rows are found changed.
create or replace function ardisto.dashboard(p_workspace uuid, p_store uuid, p_first date, p_last date,
                                             p_courier uuid)
returns jsonb
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_caps ardisto.caps := ardisto.require_scope(p_workspace, p_store);
  v_timezone text;
  v_first date;
  v_last date;
begin
  if not v_caps.can_view_financial then
    perform ardisto.forbidden('not_allowed');
  end if;
  select timezone into v_timezone from ardisto.stores where id = p_store;
  select o_first, o_last into v_first, v_last from ardisto.period_days(p_first, p_last, null);
  return jsonb_build_object('rows', (
    with flows as (
      select l.currency_code::text as currency_code, l.courier_member_id as courier, l.key, l.amount
      from ardisto.ledger l
      where l.store_id = p_store
        and (v_first is null or l.business_day between v_first and v_last)
        and l.key in ('sold', 'deposited', 'cash_declared', 'cancelled')
        and not exists (select 1 from ardisto.deliveries v where v.id = l.delivery_id and v.invoice_voided)
      union all
      -- Outstanding part of each cash declaration made in the period: the cash events of the orders
      -- that still owe cash, read once, each receipt summed with the declaration it names.
      select c.currency_code, c.courier_member_id, 'cash_to_deposit',
             greatest(0, (c.payload ->> 'amount_minor')::numeric - coalesce(c.received, 0))
      from (select o.currency_code, e.kind, e.payload, e.occurred_at, e.courier_member_id,
                   sum((e.payload ->> 'amount_minor')::numeric) filter (where e.kind = 'cash_received')
                     over (partition by e.delivery_id,
                                        case e.kind when 'cash_declared' then e.id::text
                                                    else e.payload ->> 'declaration_id' end) as received
            from ardisto.deliveries o
            join ardisto.delivery_events e on e.delivery_id = o.id
                                          and e.kind in ('cash_declared', 'cash_received')
            where o.store_id = p_store and o.cash_to_deposit_minor > 0 and not o.invoice_voided) c
      where c.kind = 'cash_declared'
        and (v_first is null
             or (c.occurred_at at time zone v_timezone)::date between v_first and v_last)
      union all
      -- Unconfirmed sales, attributed to the courier of the order's latest delivery declaration
      -- (only orders with a line declared above its confirmation have any: few, found through their
      -- index first, then read by key; as a join the planner could not tell how few and scanned all orders).
      select d.currency_code, last_decl.courier_member_id, 'sale_pending', f.sale_pending
      from ardisto.deliveries d
      cross join lateral (select e.courier_member_id, e.occurred_at
                          from ardisto.delivery_events e
                          where e.delivery_id = d.id and e.kind = 'status'
                            and e.payload ->> 'status' in ('delivered', 'partially_delivered')
                          order by e.seq desc limit 1) last_decl
      left join lateral ardisto.line_sums_of(d.id) ls on true
      cross join lateral ardisto.figures_of(d, ls) f
      where d.id = any (array(select l.delivery_id from ardisto.delivery_lines l
                              where l.delivered_milliunits > l.confirmed_milliunits))
        and d.store_id = p_store and not d.invoice_voided
        and (v_first is null
             or (last_decl.occurred_at at time zone v_timezone)::date between v_first and v_last)
    ), grouped as (
      select currency_code, courier,
             coalesce(sum(amount) filter (where key = 'sold'), 0) sold,
             coalesce(sum(amount) filter (where key = 'deposited'), 0) deposited,
             coalesce(sum(amount) filter (where key = 'cash_declared'), 0) declared,
             coalesce(sum(amount) filter (where key = 'cash_to_deposit'), 0) to_deposit,
             coalesce(sum(amount) filter (where key = 'sale_pending'), 0) pending,
             coalesce(sum(amount) filter (where key = 'cancelled'), 0) cancelled
      from flows
      where p_courier is null or courier = p_courier
      group by currency_code, courier
    )
    select coalesce(jsonb_agg(jsonb_build_object(
             'currency_code', g.currency_code,
             'courier_member_id', g.courier,
             'courier_label', tm.label,
             'sold_minor', g.sold::text,
             'deposited_minor', g.deposited::text,
             'cash_declared_minor', g.declared::text,
             'cash_to_deposit_minor', g.to_deposit::text,
             'sale_confirmation_pending_minor', g.pending::text,
             'cancelled_minor', g.cancelled::text)
           order by g.currency_code, tm.label nulls last, g.courier), '[]'::jsonb)
    from grouped g left join ardisto.team_members tm on tm.membership_id = g.courier
    where g.sold <> 0 or g.deposited <> 0 or g.declared <> 0 or g.to_deposit <> 0 or g.pending <> 0
       or g.cancelled <> 0));
end;
$$;
