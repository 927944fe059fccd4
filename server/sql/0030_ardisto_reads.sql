-- Read functions of the workspace: scopes, shop directory and opening, the order feed, courier
-- lists, waiting invoices and exchange rates.

create function ardisto.business_day_text(p_timezone text) returns text
language sql stable
set search_path = ardisto, pg_temp
as $$ select to_char(ardisto.trevando_now() at time zone p_timezone, 'YYYY-MM-DD') $$;

create function ardisto.trevando_context_v1() returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_user();
  v_first text := ardisto.user_first_name(v_user);
  v_display text := ardisto.user_display_name(v_user);
begin
  return (
    with candidates as (
      select s.id from ardisto.stores s join ardisto.workspaces w on w.id = s.workspace_id
       where w.owner_user_id = v_user
      union
      select sa.store_id from ardisto.staff_access sa
        join ardisto.team_members tm on tm.membership_id = sa.membership_id
       where tm.user_id = v_user
      union
      select st.id from ardisto.team_members tm
        join ardisto.stores st on st.workspace_id = tm.workspace_id
       where tm.user_id = v_user and tm.team_key = 'couriers'
    ), scopes as (
      select s.*, w.name as workspace_name, ardisto.trevando_caps(v_user, s.id) as c
      from candidates
      join ardisto.stores s on s.id = candidates.id
      join ardisto.workspaces w on w.id = s.workspace_id
    )
    select coalesce(jsonb_agg(jsonb_build_object(
             'workspace_id', workspace_id,
             'store_id', id,
             'workspace_name', workspace_name,
             'store_name', name,
             'can_assign', (c).can_assign,
             'can_manage', (c).can_manage,
             'can_supervise', (c).can_supervise,
             'can_view_financial', (c).can_view_financial,
             'can_confirm_money', (c).can_confirm_money,
             'can_confirm_stock', (c).can_confirm_stock,
             'can_work_as_courier', (c).can_work_as_courier,
             'business_day', ardisto.business_day_text(timezone),
             'timezone', timezone,
             'actor_first_name', v_first,
             'actor_display_name', v_display) order by workspace_name, name, id), '[]'::jsonb)
    from scopes where (c).has_scope);
end;
$$;

create function ardisto.trevando_activate_my_courier_identity_v1() returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_user();
  v_email text;
  v_linked uuid[];
begin
  select email into v_email from auth.users where id = v_user and email_confirmed_at is not null;
  if v_email is null then
    return jsonb_build_object('linked', false);
  end if;
  with linked as (
    update ardisto.team_members set user_id = v_user
     where team_key = 'couriers' and user_id is null and email = v_email
    returning membership_id)
  select coalesce(array_agg(membership_id), '{}') into v_linked from linked;
  perform ardisto.signal(st.workspace_id, st.id, null, 'team')
     from ardisto.stores st
    where st.id in (select ts.store_id from ardisto.team_member_stores ts
                     where ts.membership_id = any(v_linked)
                    union
                    select s2.id from ardisto.team_members tm join ardisto.stores s2
                        on s2.workspace_id = tm.workspace_id
                     where tm.membership_id = any(v_linked) and tm.all_stores);
  return jsonb_build_object('linked', cardinality(v_linked) > 0);
end;
$$;

create function ardisto.trevando_shop_directory_v1() returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_user();
begin
  return (
    select coalesce(jsonb_agg(jsonb_build_object(
             'shop_id', sh.id, 'name', sh.name, 'workspace_id', sh.workspace_id,
             'ardisto_store_id', sh.ardisto_store_id) order by w.name, sh.name, sh.id), '[]'::jsonb)
    from ardisto.shops sh join ardisto.workspaces w on w.id = sh.workspace_id
    where w.owner_user_id = v_user);
end;
$$;

create function ardisto.trevando_open_shop_v1(w uuid, shop uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.open_shop(w, shop);
end;
$$;

create function ardisto.open_shop(p_workspace uuid, p_shop uuid) returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_shop ardisto.shops;
  v_workspace ardisto.workspaces;
  v_store uuid;
begin
  perform ardisto.require_owner(p_workspace);
  select * into v_shop from ardisto.shops where id = p_shop and workspace_id = p_workspace for update;
  if v_shop.id is null then
    perform ardisto.forbidden('shop_not_found');
  end if;
  select * into v_workspace from ardisto.workspaces where id = p_workspace;
  v_store := v_shop.ardisto_store_id;
  if v_store is null then
    insert into ardisto.stores(workspace_id, name, currency_code, timezone, delivery_enabled)
    values (p_workspace, v_shop.name, v_workspace.default_currency, v_workspace.default_timezone, true)
    returning id into v_store;
    update ardisto.shops set ardisto_store_id = v_store where id = p_shop;
  else
    update ardisto.stores set delivery_enabled = true where id = v_store;
  end if;
  perform ardisto.signal(p_workspace, v_store, null, 'store');
  return jsonb_build_object('store_id', v_store, 'workspace_id', p_workspace, 'shop_id', p_shop);
end;
$$;

-- The order feed: 50 rows per page, newest first; after_id continues after that row.
create function ardisto.trevando_feed_v2(w uuid, s uuid, after_id uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.feed_page(w, s, after_id, 50);
end;
$$;

create function ardisto.feed_page(p_workspace uuid, p_store uuid, p_after uuid, p_size integer)
returns jsonb
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_caps ardisto.caps := ardisto.require_scope(p_workspace, p_store);
  v_mine uuid[] := ardisto.user_memberships(auth.uid(), p_workspace);
  v_timezone text;
  v_after_at timestamptz;
begin
  select timezone into v_timezone from ardisto.stores where id = p_store;
  if p_after is not null then
    select created_at into v_after_at from ardisto.deliveries where id = p_after and store_id = p_store;
    if v_after_at is null then
      perform ardisto.bad_param('unknown_after_id');
    end if;
  end if;
  -- One plan for the page: the row is built in the query, with lines, events and figures joined
  -- per order through their indexes (helpers used here are inlined by the planner).
  return (
    select coalesce(jsonb_agg(
             jsonb_build_object(
               'delivery_id', d.id,
               'revision', d.revision,
               'order_id', d.order_id,
               'invoice_number', d.invoice_number,
               'status', d.status,
               'workflow_status', ardisto.workflow_status(d.status, d.has_custody, d.dispatched_at,
                                                          f.confirmation_pending, f.confirmed_sales, f.deposited,
                                                          f.cash_to_deposit, f.uncollected, f.unsold, f.sale_pending),
               'is_mine', coalesce(d.courier_member_id = any(v_mine), false),
               'has_custody', d.has_custody,
               'is_on_hold', d.is_on_hold,
               'can_claim', v_caps.courier_membership is not null and not d.invoice_voided
                            and not d.stock_binding_required
                            and d.status in ('planned', 'assigned', 'ready_for_pickup')
                            and not d.has_custody
                            and (d.courier_member_id is null or d.courier_member_id = any(v_mine)),
               'courier_member_id', d.courier_member_id,
               'courier_name', tm.label,
               'dispatched_at', ardisto.iso(d.dispatched_at),
               'delivery_confirmation_pending', f.confirmation_pending,
               'invoice_voided', d.invoice_voided,
               'last_activity_at', ardisto.iso(d.last_activity_at),
               'stock_binding_required', d.stock_binding_required,
               'currency_code', d.currency_code,
               'remaining_minor', f.remaining::text,
               'recipient', coalesce(d.recipient, '{}'::jsonb),
               'address', coalesce(d.address, '{}'::jsonb),
               'lines', coalesce(lj.lines, '[]'::jsonb),
               'events', coalesce(ej.events, '[]'::jsonb))
             || case when d.destination is null then '{}'::jsonb
                     else jsonb_build_object('destination', d.destination) end
             || case when v_caps.can_view_financial
                     then jsonb_build_object('financial', ardisto.financial_json(
                            f.currency_code, f.invoice_total, f.extra, f.planned, f.confirmed_sales, f.sale_pending,
                            f.cash_declared, f.deposited, f.cash_to_deposit, f.uncollected, f.unsold, f.cancelled,
                            f.remaining))
                     else '{}'::jsonb end
             order by d.created_at desc, d.id desc), '[]'::jsonb)
    from (select id from ardisto.deliveries
          where store_id = p_store
            and (p_after is null or (created_at, id) < (v_after_at, p_after))
          order by created_at desc, id desc
          limit p_size) page
    join ardisto.deliveries d on d.id = page.id
    left join ardisto.team_members tm on tm.membership_id = d.courier_member_id
    left join lateral ardisto.line_sums_of(d.id) ls on true
    cross join lateral ardisto.figures_of(d, ls) f
    left join lateral (
      select jsonb_agg(jsonb_build_object(
               'order_line_id', l.id,
               'label', l.label,
               'planned_quantity_milliunits', l.planned_milliunits,
               'delivered_quantity_milliunits', l.delivered_milliunits) order by l.position) as lines
      from ardisto.delivery_lines l where l.delivery_id = d.id) lj on true
    left join lateral (
      select jsonb_agg(jsonb_build_object(
               'id', e.id,
               'kind', e.kind,
               'payload', e.payload,
               'occurred_at', ardisto.iso(e.occurred_at),
               'occurred_local', to_char(e.occurred_at at time zone v_timezone, 'DD/MM/YYYY HH24:MI'),
               'reason', e.reason) order by e.seq) as events
      from ardisto.delivery_events e where e.delivery_id = d.id) ej on true);
end;
$$;

create function ardisto.trevando_courier_directory_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  if not (ardisto.require_scope(w, s)).can_supervise then
    perform ardisto.forbidden('not_allowed');
  end if;
  return (select coalesce(jsonb_agg(jsonb_build_object('membership_id', c.membership_id, 'label', c.label,
                                                       'avatar_url', c.avatar_url)
                                    order by c.label, c.membership_id), '[]'::jsonb)
          from ardisto.store_couriers(s) c);
end;
$$;

create function ardisto.trevando_courier_roster_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_caps ardisto.caps := ardisto.require_scope(w, s);
begin
  if not (v_caps.can_manage or v_caps.can_assign) then
    perform ardisto.forbidden('not_allowed');
  end if;
  return (select coalesce(jsonb_agg(jsonb_build_object('membership_id', c.membership_id, 'label', c.label)
                                    order by c.label, c.membership_id), '[]'::jsonb)
          from ardisto.store_couriers(s) c);
end;
$$;

create function ardisto.trevando_summary_currency_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  if not (ardisto.require_scope(w, s)).can_view_financial then
    perform ardisto.forbidden('not_allowed');
  end if;
  return jsonb_build_object(
    'shop_currency', (select currency_code from ardisto.stores where id = s),
    'rates', (select coalesce(jsonb_agg(jsonb_build_object('currency_code', currency_code,
                                                           'rate_fcfa', rate_fcfa)
                                        order by currency_code), '[]'::jsonb)
              from ardisto.exchange_rates));
end;
$$;

create function ardisto.trevando_pending_destination_map_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  if not (ardisto.require_scope(w, s)).can_manage then
    perform ardisto.forbidden('not_allowed');
  end if;
  return (
    select coalesce(jsonb_agg(jsonb_build_object(
             'source_type', 'invoice_waiting',
             'delivery_id', 'invoice:' || wi.id,
             'invoice_number', wi.invoice_number,
             'intake_status', wi.intake_status,
             'courier_member_id', null,
             'courier_name', null,
             'status', 'planned')
           || case when wi.destination is null then '{}'::jsonb
                   else jsonb_build_object('destination', wi.destination) end
           order by wi.created_at, wi.id), '[]'::jsonb)
    from ardisto.waiting_invoices wi where wi.store_id = s and wi.workspace_id = w);
end;
$$;

grant execute on function
  ardisto.trevando_context_v1(),
  ardisto.trevando_activate_my_courier_identity_v1(),
  ardisto.trevando_shop_directory_v1(),
  ardisto.trevando_open_shop_v1(uuid, uuid),
  ardisto.trevando_feed_v2(uuid, uuid, uuid),
  ardisto.trevando_courier_directory_v1(uuid, uuid),
  ardisto.trevando_courier_roster_v1(uuid, uuid),
  ardisto.trevando_summary_currency_v1(uuid, uuid),
  ardisto.trevando_pending_destination_map_v1(uuid, uuid)
  to authenticated;
