-- Financial summary (period flows from the ledger, current balances from the orders) and the
-- supervision dashboard.

create function ardisto.period_json(p_sold numeric, p_deposited numeric, p_declared numeric,
                                    p_cancelled numeric, p_sold_orders numeric, p_cancelled_orders numeric)
returns jsonb
language sql immutable
as $$
  select jsonb_build_object(
    'sold_minor', coalesce(p_sold, 0)::text,
    'deposited_minor', coalesce(p_deposited, 0)::text,
    'cash_declared_minor', coalesce(p_declared, 0)::text,
    'cancelled_minor', coalesce(p_cancelled, 0)::text,
    'sold_orders', coalesce(p_sold_orders, 0)::bigint,
    'cancelled_orders', coalesce(p_cancelled_orders, 0)::bigint)
$$;

create function ardisto.current_json(p_sold numeric, p_deposited numeric, p_declared numeric,
                                     p_to_deposit numeric, p_uncollected numeric, p_unsold numeric,
                                     p_cancelled numeric, p_pending numeric)
returns jsonb
language sql immutable
as $$
  select jsonb_build_object(
    'sold_minor', coalesce(p_sold, 0)::text,
    'deposited_minor', coalesce(p_deposited, 0)::text,
    'cash_declared_minor', coalesce(p_declared, 0)::text,
    'cash_to_deposit_minor', coalesce(p_to_deposit, 0)::text,
    'uncollected_sales_minor', coalesce(p_uncollected, 0)::text,
    'unsold_minor', coalesce(p_unsold, 0)::text,
    'cancelled_minor', coalesce(p_cancelled, 0)::text,
    'sale_confirmation_pending_minor', coalesce(p_pending, 0)::text)
$$;

-- Both days or none; none means p_default (a day, or null for the whole history).
create function ardisto.period_days(p_first date, p_last date, p_default date,
                                    out o_first date, out o_last date)
language plpgsql immutable
as $$
begin
  if (p_first is null) <> (p_last is null) or p_first > p_last then
    perform ardisto.bad_param('invalid_period');
  end if;
  o_first := coalesce(p_first, p_default);
  o_last := coalesce(p_last, p_default);
end;
$$;

create function ardisto.trevando_financial_summary_v1(w uuid, s uuid, first_day date, last_day date,
                                                      courier uuid)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.financial_summary(w, s, first_day, last_day, courier);
end;
$$;

create function ardisto.financial_summary(p_workspace uuid, p_store uuid, p_first date, p_last date,
                                          p_courier uuid)
returns jsonb
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_caps ardisto.caps := ardisto.require_scope(p_workspace, p_store);
  v_store ardisto.stores;
  v_today date;
  v_first date;
  v_last date;
  v_filter uuid[];
  v_currency_rows jsonb := '[]';
  v_courier_rows jsonb := '[]';
begin
  select * into v_store from ardisto.stores where id = p_store;
  v_today := (ardisto.trevando_now() at time zone v_store.timezone)::date;
  select o_first, o_last into v_first, v_last from ardisto.period_days(p_first, p_last, v_today);
  if not v_caps.can_supervise then
    v_filter := ardisto.user_memberships(auth.uid(), p_workspace);
  elsif p_courier is not null then
    v_filter := array[p_courier];
  end if;

  if v_caps.can_view_financial then
    with orders as (
      select d.currency_code::text as currency_code, d.courier_member_id as courier, f.confirmed_sales,
             f.deposited, f.cash_declared, f.cash_to_deposit, f.uncollected, f.unsold, f.cancelled, f.sale_pending
      from ardisto.deliveries d
      left join lateral ardisto.line_sums_of(d.id) ls on true
      cross join lateral ardisto.figures_of(d, ls) f
      where d.store_id = p_store and not d.invoice_voided
        and (v_filter is null or d.courier_member_id = any(v_filter))
    ), flows as (
      select l.currency_code::text as currency_code, l.courier_member_id as courier, l.key, l.amount
      from ardisto.ledger l join ardisto.deliveries d on d.id = l.delivery_id
      where l.store_id = p_store and not d.invoice_voided
        and l.business_day between v_first and v_last
        and (v_filter is null or l.courier_member_id = any(v_filter))
    ), cur as (
      -- by_courier 0: one row per currency; 1: one row per (currency, courier).
      select currency_code, courier, 1 - grouping(courier) as by_courier,
             ardisto.current_json(sum(confirmed_sales), sum(deposited), sum(cash_declared),
                                  sum(cash_to_deposit), sum(uncollected), sum(unsold), sum(cancelled),
                                  sum(sale_pending)) as current,
             sum(confirmed_sales) <> 0 or sum(deposited) <> 0 or sum(cash_declared) <> 0
             or sum(cash_to_deposit) <> 0 or sum(uncollected) <> 0 or sum(unsold) <> 0
             or sum(cancelled) <> 0 or sum(sale_pending) <> 0 as nonzero
      from orders group by grouping sets ((currency_code), (currency_code, courier))
    ), per as (
      select currency_code, courier, 1 - grouping(courier) as by_courier,
             ardisto.period_json(sum(amount) filter (where key = 'sold'),
                                 sum(amount) filter (where key = 'deposited'),
                                 sum(amount) filter (where key = 'cash_declared'),
                                 sum(amount) filter (where key = 'cancelled'),
                                 sum(amount) filter (where key = 'sold_orders'),
                                 sum(amount) filter (where key = 'cancelled_orders')) as period,
             bool_or(amount <> 0) as nonzero
      from flows group by grouping sets ((currency_code), (currency_code, courier))
    ), keyed as (
      select currency_code, courier, by_courier from cur
      union
      select currency_code, courier, by_courier from per
    ), rows as (
      select k.currency_code, k.courier, k.by_courier, tm.label,
             coalesce(p.period, ardisto.period_json(0, 0, 0, 0, 0, 0)) as period,
             coalesce(c.current, ardisto.current_json(0, 0, 0, 0, 0, 0, 0, 0)) as current,
             coalesce(p.nonzero, false) or coalesce(c.nonzero, false) as nonzero
      from keyed k
      left join per p on p.currency_code = k.currency_code and p.by_courier = k.by_courier
                     and p.courier is not distinct from k.courier
      left join cur c on c.currency_code = k.currency_code and c.by_courier = k.by_courier
                     and c.courier is not distinct from k.courier
      left join ardisto.team_members tm on tm.membership_id = k.courier
    )
    select
      coalesce(jsonb_agg(jsonb_build_object('currency_code', currency_code, 'courier_member_id', null,
                                            'courier_label', null, 'period', period, 'current', current)
                         order by currency_code) filter (where by_courier = 0), '[]'),
      coalesce(jsonb_agg(jsonb_build_object('currency_code', currency_code, 'courier_member_id', courier,
                                            'courier_label', label, 'period', period, 'current', current)
                         order by currency_code, label nulls last, courier)
               filter (where by_courier = 1 and nonzero), '[]')
      into v_currency_rows, v_courier_rows
    from rows;
  end if;

  return jsonb_build_object(
    'contract_version', 1,
    'timezone', v_store.timezone,
    'first_day', to_char(v_first, 'YYYY-MM-DD'),
    'last_day', to_char(v_last, 'YYYY-MM-DD'),
    'current_business_day', to_char(v_today, 'YYYY-MM-DD'),
    'current_at', ardisto.iso(ardisto.trevando_now()),
    'basis', 'trevando_ledger_v1',
    'currency_rows', v_currency_rows,
    'courier_rows', v_courier_rows);
end;
$$;

create function ardisto.trevando_dashboard_v1(w uuid, s uuid, first_day date, last_day date, courier uuid)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.dashboard(w, s, first_day, last_day, courier);
end;
$$;

-- Rows per (currency, courier): period flows from the ledger, cash still to deposit from the
-- declarations made in the period, sales awaiting confirmation from the orders whose latest
-- delivery declaration falls in the period.
create function ardisto.dashboard(p_workspace uuid, p_store uuid, p_first date, p_last date, p_courier uuid)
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
      from ardisto.ledger l join ardisto.deliveries d on d.id = l.delivery_id
      where l.store_id = p_store and not d.invoice_voided
        and (v_first is null or l.business_day between v_first and v_last)
        and l.key in ('sold', 'deposited', 'cash_declared', 'cancelled')
      union all
      -- Outstanding part of each cash declaration made in the period.
      select d.currency_code, e.courier_member_id, 'cash_to_deposit',
             greatest(0, (e.payload ->> 'amount_minor')::numeric - ardisto.cash_received_for(e))
      from ardisto.delivery_events e join ardisto.deliveries d on d.id = e.delivery_id
      where d.store_id = p_store and not d.invoice_voided and d.cash_to_deposit_minor > 0
        and e.kind = 'cash_declared'
        and (v_first is null
             or (e.occurred_at at time zone v_timezone)::date between v_first and v_last)
      union all
      -- Unconfirmed sales, attributed to the courier of the order's latest delivery declaration
      -- (only orders with a line declared above its confirmation have any).
      select d.currency_code, last_decl.courier_member_id, 'sale_pending', f.sale_pending
      from (select distinct on (e.delivery_id) e.delivery_id, e.courier_member_id, e.occurred_at
            from ardisto.delivery_events e
            where e.kind = 'status' and e.payload ->> 'status' in ('delivered', 'partially_delivered')
              and e.delivery_id in (select l.delivery_id from ardisto.delivery_lines l
                                    join ardisto.deliveries x on x.id = l.delivery_id
                                    where x.store_id = p_store
                                      and l.delivered_milliunits > l.confirmed_milliunits)
            order by e.delivery_id, e.seq desc) last_decl
      join ardisto.deliveries d on d.id = last_decl.delivery_id
      left join lateral ardisto.line_sums_of(d.id) ls on true
      cross join lateral ardisto.figures_of(d, ls) f
      where not d.invoice_voided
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

grant execute on function
  ardisto.trevando_financial_summary_v1(uuid, uuid, date, date, uuid),
  ardisto.trevando_dashboard_v1(uuid, uuid, date, date, uuid)
  to authenticated;
