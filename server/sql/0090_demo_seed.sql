-- The demo data set, as a function: server/sql/seed/ calls it on a cluster's first start and
-- trevando_test.reset() calls it again. Every order reaches its state through the same apply
-- function as the exposed mutations, so the data obey the rules by construction.
--
-- Times are relative to the seed instant p_t. Demo accounts get the password p_password (from the
-- seeding setting; an existing account keeps its password when p_password is null).
create schema if not exists trevando_seed;

create function trevando_seed.demo_emails() returns text[]
language sql immutable
as $$
  select array['clarisse.owner@example.test', 'samuel.manager@example.test', 'ines.supervisor@example.test',
               'jean.courier@example.test', 'aicha.courier@example.test', 'youssef.courier@example.test',
               'marc.candidate@example.test', 'rose.former@example.test']
$$;

create function trevando_seed.person(p_email text, p_first text, p_last text, p_password text)
returns uuid
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_id uuid;
begin
  select id into v_id from auth.users where email = p_email;
  if v_id is null then
    if p_password is null then
      raise exception 'a demo password is required to create %', p_email;
    end if;
    v_id := auth.create_user(p_email, p_password, jsonb_build_object('first_name', p_first, 'last_name', p_last),
                             true);
  else
    update auth.users
       set raw_user_meta_data = raw_user_meta_data || jsonb_build_object('first_name', p_first, 'last_name', p_last),
           encrypted_password = coalesce(auth.hash_password(p_password), encrypted_password),
           email_confirmed_at = coalesce(email_confirmed_at, now())
     where id = v_id;
  end if;
  return v_id;
end;
$$;

create function trevando_seed.member(p_workspace uuid, p_team text, p_user uuid, p_email text, p_label text,
                                     p_active boolean default true, p_all_stores boolean default false,
                                     p_stores uuid[] default '{}')
returns uuid
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_id uuid;
begin
  insert into ardisto.team_members(workspace_id, team_key, user_id, email, label, active, all_stores)
  values (p_workspace, p_team, p_user, p_email, p_label, p_active, p_all_stores)
  returning membership_id into v_id;
  insert into ardisto.team_member_stores(membership_id, store_id) select v_id, unnest(p_stores);
  return v_id;
end;
$$;

-- Applies one operation as p_actor at p_at; returns the event id.
create function trevando_seed.op(p_actor uuid, p_rpc text, p_delivery uuid, p_args jsonb, p_at timestamptz)
returns uuid
language plpgsql
set search_path = ardisto, pg_temp
as $$
begin
  return (ardisto.apply_mutation(p_actor, p_rpc,
                                 (select workspace_id from ardisto.deliveries where id = p_delivery),
                                 p_delivery, null, p_args, p_at, false) ->> 'event_id')::uuid;
end;
$$;

create function trevando_seed.cmd(p_actor uuid, p_delivery uuid, p_kind text, p_data jsonb, p_reason text,
                                  p_at timestamptz)
returns uuid
language sql
set search_path = ardisto, pg_temp
as $$
  select trevando_seed.op(p_actor, 'trevando_command_v1', p_delivery,
                          jsonb_build_object('kind', p_kind, 'data', p_data, 'reason', p_reason), p_at)
$$;

-- Declares every line fully delivered.
create function trevando_seed.deliver_all(p_actor uuid, p_delivery uuid, p_at timestamptz) returns uuid
language sql
set search_path = ardisto, pg_temp
as $$
  select trevando_seed.cmd(p_actor, p_delivery, 'status',
    jsonb_build_object('status', 'delivered', 'proof', 'Signature du client',
                       'lines', (select jsonb_agg(jsonb_build_object('order_line_id', id,
                                                                     'quantity_milliunits', planned_milliunits)
                                                  order by position)
                                 from ardisto.delivery_lines where delivery_id = p_delivery)),
    'Remise confirmée par le client', p_at)
$$;

-- Confirms the given declaration for every declared quantity.
create function trevando_seed.confirm_all(p_actor uuid, p_delivery uuid, p_declaration uuid, p_reason text,
                                          p_at timestamptz)
returns uuid
language sql
set search_path = ardisto, pg_temp
as $$
  select trevando_seed.cmd(p_actor, p_delivery, 'delivery_confirmed',
    jsonb_build_object('declaration_id', p_declaration,
                       'lines', (select payload -> 'lines' from ardisto.delivery_events where id = p_declaration)),
    p_reason, p_at)
$$;

create function trevando_seed.cash(p_actor uuid, p_delivery uuid, p_amount bigint, p_at timestamptz) returns uuid
language sql
set search_path = ardisto, pg_temp
as $$
  select trevando_seed.cmd(p_actor, p_delivery, 'cash_declared',
    jsonb_build_object('amount_minor', p_amount,
                       'currency_code', (select currency_code from ardisto.deliveries where id = p_delivery)),
    'Espèces encaissées auprès du client', p_at)
$$;

create function trevando_seed.receive(p_actor uuid, p_delivery uuid, p_declaration uuid, p_amount bigint,
                                      p_reason text, p_at timestamptz)
returns uuid
language sql
set search_path = ardisto, pg_temp
as $$
  select trevando_seed.cmd(p_actor, p_delivery, 'cash_received',
    jsonb_build_object('declaration_id', p_declaration, 'amount_minor', p_amount,
                       'currency_code', (select currency_code from ardisto.deliveries where id = p_delivery)),
    p_reason, p_at)
$$;

-- Claim, full delivery, confirmation, cash declared for the invoice total and received:
-- the order ends "deposited".
create function trevando_seed.deposited(p_courier uuid, p_manager uuid, p_cashier uuid, p_delivery uuid,
                                        p_at timestamptz, p_step interval)
returns void
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_declaration uuid;
  v_cash uuid;
  v_total bigint;
begin
  select invoice_total_minor into v_total from ardisto.deliveries where id = p_delivery;
  perform trevando_seed.op(p_courier, 'trevando_claim_v1', p_delivery, '{}', p_at);
  v_declaration := trevando_seed.deliver_all(p_courier, p_delivery, p_at + p_step);
  perform trevando_seed.confirm_all(p_manager, p_delivery, v_declaration,
                                    ardisto.user_display_name(p_manager), p_at + 2 * p_step);
  v_cash := trevando_seed.cash(p_courier, p_delivery, v_total, p_at + 3 * p_step);
  perform trevando_seed.receive(p_cashier, p_delivery, v_cash, v_total, ardisto.user_display_name(p_cashier),
                                p_at + 4 * p_step);
end;
$$;

create function trevando_seed.line(p_label text, p_articles numeric, p_unit_price_minor bigint) returns jsonb
language sql immutable
as $$
  select jsonb_build_object('label', p_label, 'quantity_milliunits', (p_articles * 1000)::bigint,
                            'unit_price_minor', p_unit_price_minor)
$$;

create function trevando_seed.invitation(p_workspace uuid, p_store uuid, p_email text, p_role text,
                                         p_creator uuid, p_at timestamptz, p_status text)
returns uuid
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_invite record;
begin
  select * into v_invite from ardisto.create_invitation(p_workspace, p_store, p_email, p_role, false, p_creator,
                                                        p_at);
  update ardisto.invitations set status = p_status where id = v_invite.o_id;
  perform ardisto.invitation_mail(v_invite.o_id, v_invite.o_token);
  return v_invite.o_id;
end;
$$;

create function trevando_seed.load_demo(p_t timestamptz, p_password text) returns void
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  -- people
  u_clarisse uuid; u_samuel uuid; u_ines uuid; u_jean uuid; u_aicha uuid; u_youssef uuid;
  u_marc uuid; u_rose uuid;
  -- places
  w1 uuid; w2 uuid; shop_a uuid; shop_b uuid; shop_c uuid;
  -- memberships
  m_jean uuid; m_aicha uuid; m_youssef uuid; m_samuel uuid; m_ines uuid; m_marc uuid; m_rose uuid;
  v_rate uuid;
  -- time
  v_day_start timestamptz;
  v_start timestamptz;
  v_span interval;
  v_step interval := interval '4 minutes';
  d uuid;
  e uuid;
  e2 uuid;
  v_t timestamptz;
  i integer := 0;
  v_photo bytea;
  v_path text;
begin
  -- Events of "today" fall between T-6h (or the start of the business day) and T-5min.
  v_day_start := date_trunc('day', p_t at time zone 'Africa/Douala') at time zone 'Africa/Douala';
  v_start := greatest(p_t - interval '6 hours', v_day_start + interval '1 minute');
  if p_t - interval '5 minutes' - v_start < interval '2 hours' then
    v_start := p_t - interval '6 hours';
  end if;
  v_span := p_t - interval '5 minutes' - v_start;

  insert into ardisto.exchange_rates(currency_code, rate_fcfa, as_of) values
    ('XAF', 1, (p_t)::date), ('EUR', 655.957, (p_t)::date), ('TND', 210.5, (p_t)::date),
    ('USD', 600, (p_t)::date)
  on conflict (currency_code) do update set rate_fcfa = excluded.rate_fcfa, as_of = excluded.as_of;

  u_clarisse := trevando_seed.person('clarisse.owner@example.test', 'Clarisse', 'Ekwa', p_password);
  u_samuel := trevando_seed.person('samuel.manager@example.test', 'Samuel', 'Nkodo', p_password);
  u_ines := trevando_seed.person('ines.supervisor@example.test', 'Inès', 'Mansour', p_password);
  u_jean := trevando_seed.person('jean.courier@example.test', 'Jean', 'Mbarga', p_password);
  u_aicha := trevando_seed.person('aicha.courier@example.test', 'Aïcha', 'Bello', p_password);
  u_youssef := trevando_seed.person('youssef.courier@example.test', 'Youssef', 'Trabelsi', p_password);
  u_marc := trevando_seed.person('marc.candidate@example.test', 'Marc', 'Fotso', p_password);
  u_rose := trevando_seed.person('rose.former@example.test', 'Rose', 'Ndi', p_password);

  insert into ardisto.workspaces(name, owner_user_id, default_currency, default_timezone, created_at)
  values ('Maison Ekwa', u_clarisse, 'XAF', 'Africa/Douala', p_t - interval '90 days') returning id into w1;
  insert into ardisto.workspaces(name, owner_user_id, default_currency, default_timezone, created_at)
  values ('Atelier Carthage', u_clarisse, 'TND', 'Africa/Tunis', p_t - interval '90 days') returning id into w2;

  insert into ardisto.stores(workspace_id, name, currency_code, timezone, delivery_enabled)
  values (w1, 'Ekwa Akwa', 'XAF', 'Africa/Douala', true) returning id into shop_a;
  insert into ardisto.stores(workspace_id, name, currency_code, timezone, delivery_enabled)
  values (w1, 'Ekwa Bastos', 'XAF', 'Africa/Douala', true) returning id into shop_b;
  insert into ardisto.stores(workspace_id, name, currency_code, timezone, delivery_enabled)
  values (w2, 'Carthage Lac', 'TND', 'Africa/Tunis', true) returning id into shop_c;
  insert into ardisto.shops(workspace_id, name, ardisto_store_id) values
    (w1, 'Ekwa Akwa', shop_a), (w1, 'Ekwa Bastos', shop_b), (w1, 'Ekwa Kribi', null),
    (w2, 'Carthage Lac', shop_c);

  m_jean := trevando_seed.member(w1, 'couriers', u_jean, 'jean.courier@example.test', 'Jean Mbarga', true, false,
                                 array[shop_a, shop_b]);
  m_aicha := trevando_seed.member(w1, 'couriers', u_aicha, 'aicha.courier@example.test', 'Aïcha Bello', true,
                                  false, array[shop_a]);
  perform trevando_seed.member(w1, 'couriers', null, 'paul.pending@example.test', 'Paul Essomba', true, false,
                               array[shop_a]);
  m_samuel := trevando_seed.member(w1, 'managers', u_samuel, 'samuel.manager@example.test', 'Samuel Nkodo');
  m_marc := trevando_seed.member(w1, 'managers', u_marc, 'marc.candidate@example.test', 'Marc Fotso');
  m_rose := trevando_seed.member(w1, 'managers', u_rose, 'rose.former@example.test', 'Rose Ndi', false);
  m_ines := trevando_seed.member(w1, 'supervisors', u_ines, 'ines.supervisor@example.test', 'Inès Mansour');
  m_youssef := trevando_seed.member(w2, 'couriers', u_youssef, 'youssef.courier@example.test', 'Youssef Trabelsi',
                                    true, true);
  -- Pictures served by the local gateway; the start script puts its address in front of the path.
  update ardisto.team_members set avatar_url = '/avatars/courier-1.png' where membership_id = m_jean;
  update ardisto.team_members set avatar_url = '/avatars/courier-2.png' where membership_id = m_aicha;
  update ardisto.team_members set avatar_url = '/avatars/courier-3.png' where membership_id = m_youssef;
  insert into ardisto.staff_access(store_id, membership_id, role_key, receive_cash, active, revision, updated_by)
  values (shop_a, m_samuel, 'manager', true, true, 1, u_clarisse),
         (shop_b, m_samuel, 'manager', false, true, 1, u_clarisse),
         (shop_a, m_ines, 'supervisor', false, true, 1, u_clarisse),
         (shop_a, m_rose, 'manager', false, true, 1, u_clarisse);

  insert into ardisto.handover_policies(workspace_id, video_required, photo_required)
  values (w1, false, false), (w2, false, true);

  insert into ardisto.delivery_rates(workspace_id, store_id, label, country_code, city, service_level, currency_code,
                                     created_at)
  values (w1, shop_a, 'Zone Akwa', 'CM', 'Douala', 'standard', 'XAF', p_t - interval '30 days')
  returning id into v_rate;
  insert into ardisto.delivery_rates(workspace_id, store_id, label, country_code, city, service_level, currency_code,
                                     created_at)
  values (w1, shop_a, 'Retrait boutique', 'CM', 'Douala', 'pickup', 'XAF', p_t - interval '29 days'),
         (w1, shop_b, 'Zone Bastos', 'CM', 'Yaoundé', 'standard', 'XAF', p_t - interval '29 days');
  insert into ardisto.delivery_settings(store_id, rate_id, enabled, destination_mode, revision)
  values (shop_a, v_rate, true, 'manual', 3), (shop_c, null, false, 'auto', 1);

  perform trevando_seed.invitation(w1, shop_b, 'nadia.invite@example.test', 'courier', u_clarisse,
                                   p_t - interval '1 day', 'active');
  perform trevando_seed.invitation(w1, shop_a, 'karim.invite@example.test', 'supervisor', u_clarisse,
                                   p_t - interval '2 days', 'active');
  perform trevando_seed.invitation(w1, shop_a, 'lina.invite@example.test', 'manager', u_clarisse,
                                   p_t - interval '3 days', 'revoked');
  perform trevando_seed.invitation(w1, shop_a, 'omar.invite@example.test', 'supervisor', u_clarisse,
                                   p_t - interval '8 days', 'active');

  insert into ardisto.waiting_invoices(workspace_id, store_id, invoice_number, intake_status, destination, created_at)
  values (w1, shop_a, 'AKW-9001', 'waiting_address', '{"city": "Douala"}', p_t - interval '5 hours'),
         (w1, shop_a, 'AKW-9002', 'waiting_configuration', null, p_t - interval '4 hours'),
         (w1, shop_a, 'AKW-9003', 'waiting_catalog', null, p_t - interval '3 hours'),
         (w1, shop_b, 'BST-9001', 'waiting_review', null, p_t - interval '2 hours'),
         (w2, shop_c, 'CRT-9001', 'waiting_address', null, p_t - interval '1 hour');

  -- Orders. v_t is the slot of order i: its events follow at v_step intervals.

  -- A01: planned, unassigned, claimable by Jean and Aïcha.
  i := 0; v_t := v_start + v_span * (i * 8) / 320;
  perform ardisto.create_delivery(shop_a, 'ORD-1001', 'AKW-1001', 'XAF',
    jsonb_build_array(trevando_seed.line('Pagne wax', 2, 8000), trevando_seed.line('Sac raphia', 1, 7500)), 1000,
    v_t, '{"name": "Mireille Atangana", "phone": "+237 690 11 22 33"}',
    '{"street_line": "Rue Joss", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": "Boutique à côté de la pharmacie"}');

  -- A02: planned, address only (located by geocoding).
  i := 1; v_t := v_start + v_span * (i * 8) / 320;
  perform ardisto.create_delivery(shop_a, 'ORD-1002', 'AKW-1002', 'XAF',
    jsonb_build_array(trevando_seed.line('Riz 5 kg', 1, 6500), trevando_seed.line('Huile', 1.5, 2000),
                      trevando_seed.line('Savon', 4, 500)), 0,
    v_t, '{"name": "Paul Ngando", "phone": "+237 677 45 12 90"}',
    '{"street_line": "Boulevard de la Liberté", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');

  -- A03: ready for pickup, with coordinates.
  i := 2; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1003', 'AKW-1003', 'XAF',
    jsonb_build_array(trevando_seed.line('Chaussures', 1, 25000)), 0,
    v_t, '{"name": "Serge Ebong", "phone": "+237 699 87 65 43"}',
    '{"street_line": "Rue Kitchener", "district": "Bonanjo", "city": "Douala", "country_code": "CM", "instructions": ""}',
    '{"line1": "Rue Kitchener", "street_line": "Rue Kitchener", "city": "Douala", "district": "Bonanjo", "country_code": "CM", "latitude": 4.0511, "longitude": 9.7679}');
  update ardisto.deliveries set status = 'ready_for_pickup' where id = d;

  -- A04: reserved for Aïcha by Samuel.
  i := 3; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1004', 'AKW-1004', 'XAF',
    jsonb_build_array(trevando_seed.line('Montre', 1, 18000)), 0, v_t,
    '{"name": "Carine Fouda", "phone": "+237 655 10 20 30"}',
    '{"street_line": "Rue Pau", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_samuel, 'trevando_reassign_v1', d,
    jsonb_build_object('m', m_aicha, 'reason', 'Tournée de l’après-midi'), v_t + v_step);

  -- A05: planned, products to bind to stock first.
  i := 4; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1005', 'AKW-1005', 'XAF',
    jsonb_build_array(trevando_seed.line('Bogolan', 1, 30000)), 0, v_t,
    '{"name": "Eric Tchana", "phone": "+237 670 00 11 22"}',
    '{"street_line": "Rue Gallieni", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  update ardisto.deliveries set stock_binding_required = true where id = d;

  -- A06: in transit with Jean, claimed at T-10min.
  i := 5; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1006', 'AKW-1006', 'XAF',
    jsonb_build_array(trevando_seed.line('Pagne', 3, 8000), trevando_seed.line('Foulard', 2, 2500)), 0, v_t,
    '{"name": "Brigitte Mbida", "phone": "+237 691 23 45 67"}',
    '{"street_line": "Rue Njo-Njo", "district": "Bonapriso", "city": "Douala", "country_code": "CM", "instructions": "Sonner deux fois"}',
    '{"line1": "Rue Njo-Njo", "street_line": "Rue Njo-Njo", "city": "Douala", "district": "Bonapriso", "country_code": "CM", "latitude": 4.0483, "longitude": 9.7043}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', p_t - interval '10 minutes');

  -- A07: in transit with Aïcha, unchanged for 2 hours.
  i := 6; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1007', 'AKW-1007', 'XAF',
    jsonb_build_array(trevando_seed.line('Robe', 1, 16000)), 0, least(v_t, p_t - interval '3 hours'),
    '{"name": "Nadège Kamga", "phone": "+237 652 33 44 55"}',
    '{"street_line": "Rue Njo-Njo", "district": "Bonapriso", "city": "Douala", "country_code": "CM", "instructions": ""}',
    '{"line1": "Rue Njo-Njo", "street_line": "Rue Njo-Njo", "city": "Douala", "district": "Bonapriso", "country_code": "CM", "latitude": 4.0483, "longitude": 9.7043}');
  perform trevando_seed.op(u_aicha, 'trevando_claim_v1', d, '{}', p_t - interval '2 hours');

  -- A08: in transit with Jean, a deferral waiting for confirmation (T-30min).
  i := 7; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1008', 'AKW-1008', 'XAF',
    jsonb_build_array(trevando_seed.line('Ventilateur', 1, 20000)), 0, v_t,
    '{"name": "Olivier Essame", "phone": "+237 694 56 78 90"}',
    '{"street_line": "Rue Njo-Njo", "district": "Bonapriso", "city": "Douala", "country_code": "CM", "instructions": ""}',
    '{"line1": "Rue Njo-Njo", "street_line": "Rue Njo-Njo", "city": "Douala", "district": "Bonapriso", "country_code": "CM", "latitude": 4.0483, "longitude": 9.7043}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', least(v_t + v_step, p_t - interval '40 minutes'));
  perform trevando_seed.cmd(u_jean, d, 'defer', '{}', 'Client absent, rappeler demain', p_t - interval '30 minutes');

  -- A09: in transit with Aïcha, suspended (deferral confirmed by Samuel).
  i := 8; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1009', 'AKW-1009', 'XAF',
    jsonb_build_array(trevando_seed.line('Miroir', 1, 11000)), 0, v_t,
    '{"name": "Hélène Moukoko", "phone": "+237 656 78 90 12"}',
    '{"street_line": "Rue des Écoles", "district": "Deido", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_aicha, 'trevando_claim_v1', d, '{}', v_t + v_step);
  e := trevando_seed.cmd(u_aicha, d, 'defer', '{}', 'Client en voyage jusqu’à lundi', v_t + 2 * v_step);
  perform trevando_seed.op(u_samuel, 'trevando_hold_v1', d,
    jsonb_build_object('kind', 'defer_confirmed', 'declaration', e, 'until_at', null, 'reason', 'Samuel Nkodo'),
    v_t + 3 * v_step);

  -- A10: partially delivered by Jean (3 shirts of 3, 0 trousers of 2), not confirmed.
  i := 9; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1010', 'AKW-1010', 'XAF',
    jsonb_build_array(trevando_seed.line('Chemise', 3, 6000), trevando_seed.line('Pantalon', 2, 9000)), 0, v_t,
    '{"name": "Thierry Ndzana", "phone": "+237 675 12 34 56"}',
    '{"street_line": "Avenue Douala Manga Bell", "district": "Bali", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);
  perform trevando_seed.cmd(u_jean, d, 'status',
    jsonb_build_object('status', 'partially_delivered', 'proof', 'Bon signé n° 1010',
      'lines', (select jsonb_agg(jsonb_build_object('order_line_id', id,
                                                    'quantity_milliunits', case position when 1 then 3000 else 0 end)
                                 order by position)
                from ardisto.delivery_lines where delivery_id = d)),
    'Pantalons refusés par le client', v_t + 2 * v_step);

  -- A11: delivered by Jean, not confirmed; a photo and a video (testimonial consent).
  i := 10; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1011', 'AKW-1011', 'XAF',
    jsonb_build_array(trevando_seed.line('Bazin', 2, 12500)), 0, v_t,
    '{"name": "Rachel Ewodo", "phone": "+237 698 76 54 32"}',
    '{"street_line": "Rue Tokoto", "district": "Bonapriso", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);
  perform trevando_seed.deliver_all(u_jean, d, v_t + 2 * v_step);
  -- A small valid PNG, padded with a comment chunk to the 1024-byte minimum of proofs.
  v_photo := decode('89504e470d0a1a0a0000000d49484452000000010000000108020000009077'
                    || '53de', 'hex')
             || int4send(1000) || convert_to('tEXt', 'UTF8') || convert_to('Comment', 'UTF8') || '\x00'::bytea
             || convert_to(repeat('.', 992), 'UTF8') || '\x00000000'::bytea
             || decode('0000000c4944415408d763f8cfc0000003010100c9fe92ef0000000049454e44ae426082', 'hex');
  v_path := w1 || '/' || d || '/' || gen_random_uuid() || '.png';
  insert into storage.objects(bucket_id, name, owner, size, mime_type, cache_control, data)
  values ('trevando-handover-videos', v_path, u_jean, length(v_photo), 'image/png', 'max-age=3600', v_photo);
  insert into ardisto.handover_proofs(workspace_id, delivery_id, object_path, media_kind, mime_type, size_bytes,
                                      uploaded_by, created_at)
  values (w1, d, v_path, 'photo', 'image/png', length(v_photo), u_jean, v_t + 2 * v_step);
  v_path := w1 || '/' || d || '/' || gen_random_uuid() || '.mp4';
  insert into storage.objects(bucket_id, name, owner, size, mime_type, cache_control, data)
  values ('trevando-handover-videos', v_path, u_jean, 4096, 'video/mp4', 'max-age=3600',
          convert_to(repeat('0', 4096), 'UTF8'));
  insert into ardisto.handover_proofs(workspace_id, delivery_id, object_path, media_kind, mime_type, size_bytes,
                                      duration_ms, uploaded_by, testimonial_consent, consent_note, created_at)
  values (w1, d, v_path, 'video', 'video/mp4', 4096, 12000, u_jean, true, 'Accord écrit par WhatsApp le 10/11',
          v_t + 2 * v_step + interval '1 minute');

  -- A12: delivered by Aïcha, confirmed; 5 000 declared today, nothing received.
  i := 11; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1012', 'AKW-1012', 'XAF',
    jsonb_build_array(trevando_seed.line('Savon noir', 2, 2500)), 0, v_t,
    '{"name": "Sylvie Njoh", "phone": "+237 651 98 76 54"}',
    '{"street_line": "Rue Sylvani", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_aicha, 'trevando_claim_v1', d, '{}', v_t + v_step);
  e := trevando_seed.deliver_all(u_aicha, d, v_t + 2 * v_step);
  perform trevando_seed.confirm_all(u_samuel, d, e, 'Samuel Nkodo', v_t + 3 * v_step);
  perform trevando_seed.cash(u_aicha, d, 5000, v_t + 4 * v_step);

  -- A13: delivered by Jean, confirmed; 12 000 declared, 2 000 received (by Inès).
  i := 12; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1013', 'AKW-1013', 'XAF',
    jsonb_build_array(trevando_seed.line('Lampe solaire', 1, 12000)), 0, v_t,
    '{"name": "Alain Mvondo", "phone": "+237 673 21 43 65"}',
    '{"street_line": "Rue Alfred Saker", "district": "Deido", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);
  e := trevando_seed.deliver_all(u_jean, d, v_t + 2 * v_step);
  perform trevando_seed.confirm_all(u_samuel, d, e, 'Samuel Nkodo', v_t + 3 * v_step);
  e := trevando_seed.cash(u_jean, d, 12000, v_t + 4 * v_step);
  perform trevando_seed.receive(u_ines, d, e, 2000, 'Inès Mansour', v_t + 5 * v_step);

  -- A14: deposited by Aïcha, cash declared and received at T-1h.
  i := 13; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1014', 'AKW-1014', 'XAF',
    jsonb_build_array(trevando_seed.line('Sandales', 2, 7500)), 1000, v_t,
    '{"name": "Joël Abena", "phone": "+237 695 43 21 09"}',
    '{"street_line": "Rue Castelnau", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_aicha, 'trevando_claim_v1', d, '{}', v_t + v_step);
  e := trevando_seed.deliver_all(u_aicha, d, v_t + 2 * v_step);
  perform trevando_seed.confirm_all(u_samuel, d, e, 'Samuel Nkodo', v_t + 3 * v_step);
  e := trevando_seed.cash(u_aicha, d, 16000, p_t - interval '1 hour');
  perform trevando_seed.receive(u_samuel, d, e, 16000, 'Samuel Nkodo', p_t - interval '1 hour' + interval '1 minute');

  -- A15: the same on the previous business day, by Jean.
  i := 14; v_t := v_start + v_span * (i * 8) / 320 - interval '1 day';
  d := ardisto.create_delivery(shop_a, 'ORD-1015', 'AKW-1015', 'XAF',
    jsonb_build_array(trevando_seed.line('Sac à main', 1, 22000)), 0, v_t,
    '{"name": "Flore Nkeng", "phone": "+237 662 34 56 78"}',
    '{"street_line": "Rue Ivy", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.deposited(u_jean, u_samuel, u_samuel, d, v_t + v_step, v_step);

  -- A16: delivered by Jean, confirmed; 6 000 declared and received: 4 000 uncollected.
  i := 15; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1016', 'AKW-1016', 'XAF',
    jsonb_build_array(trevando_seed.line('Ceinture', 2, 5000)), 0, v_t,
    '{"name": "Guy Onana", "phone": "+237 654 32 10 98"}',
    '{"street_line": "Rue Dominique Savio", "district": "Deido", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);
  e := trevando_seed.deliver_all(u_jean, d, v_t + 2 * v_step);
  perform trevando_seed.confirm_all(u_samuel, d, e, 'Samuel Nkodo', v_t + 3 * v_step);
  e := trevando_seed.cash(u_jean, d, 6000, v_t + 4 * v_step);
  perform trevando_seed.receive(u_samuel, d, e, 6000, 'Samuel Nkodo', v_t + 5 * v_step);

  -- A17: failed with Jean, goods still with him.
  i := 16; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1017', 'AKW-1017', 'XAF',
    jsonb_build_array(trevando_seed.line('Radio', 1, 15000)), 0, v_t,
    '{"name": "Patrice Eto", "phone": "+237 678 90 12 34"}',
    '{"street_line": "Rue de New-Bell", "district": "New-Bell", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);
  perform trevando_seed.cmd(u_jean, d, 'status', '{"status": "failed"}', 'Client injoignable', v_t + 2 * v_step);

  -- A18: failed then cancelled by Aïcha; return of 2 declared, not received.
  i := 17; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1018', 'AKW-1018', 'XAF',
    jsonb_build_array(trevando_seed.line('Verres', 2, 3000)), 0, v_t,
    '{"name": "Lucie Bessala", "phone": "+237 653 21 09 87"}',
    '{"street_line": "Rue Bebey Eyidi", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_aicha, 'trevando_claim_v1', d, '{}', v_t + v_step);
  perform trevando_seed.cmd(u_aicha, d, 'status', '{"status": "failed"}', 'Adresse introuvable', v_t + 2 * v_step);
  perform trevando_seed.cmd(u_aicha, d, 'status', '{"status": "cancelled"}', 'Commande annulée par le client',
                            v_t + 3 * v_step);
  perform trevando_seed.cmd(u_aicha, d, 'return_declared',
    jsonb_build_object('order_line_id', (select id from ardisto.delivery_lines where delivery_id = d),
                       'quantity_milliunits', 2000),
    'Produits rapportés au dépôt', v_t + 4 * v_step);

  -- A19: failed, cancelled, return declared and received as sellable: returned.
  i := 18; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1019', 'AKW-1019', 'XAF',
    jsonb_build_array(trevando_seed.line('Parfum', 1, 14000)), 0, v_t,
    '{"name": "Aline Mballa", "phone": "+237 697 65 43 21"}',
    '{"street_line": "Rue Franqueville", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);
  perform trevando_seed.cmd(u_jean, d, 'status', '{"status": "failed"}', 'Client absent', v_t + 2 * v_step);
  perform trevando_seed.cmd(u_jean, d, 'status', '{"status": "cancelled"}', 'Commande annulée par le client',
                            v_t + 3 * v_step);
  e := trevando_seed.cmd(u_jean, d, 'return_declared',
    jsonb_build_object('order_line_id', (select id from ardisto.delivery_lines where delivery_id = d),
                       'quantity_milliunits', 1000),
    'Produit rapporté au dépôt', v_t + 4 * v_step);
  perform trevando_seed.cmd(u_samuel, d, 'return_received',
    jsonb_build_object('declaration_id', e, 'quantity_milliunits', 1000, 'condition', 'sellable'),
    'Samuel Nkodo', v_t + 5 * v_step);

  -- A20: cancelled at the depot by Samuel on the previous business day.
  i := 19; v_t := v_start + v_span * (i * 8) / 320 - interval '1 day';
  d := ardisto.create_delivery(shop_a, 'ORD-1020', 'AKW-1020', 'XAF',
    jsonb_build_array(trevando_seed.line('Chapeau', 1, 4500)), 0, v_t,
    '{"name": "Marius Biya", "phone": "+237 674 56 78 12"}',
    '{"street_line": "Rue Mermoz", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_samuel, 'trevando_cancel_at_depot_v1', d,
    '{"reason": "Annulation demandée par le client"}', v_t + v_step);

  -- A21: invoice voided (hidden by the client).
  i := 20; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_a, 'ORD-1021', 'AKW-1021', 'XAF',
    jsonb_build_array(trevando_seed.line('Tissu', 1, 9500)), 0, v_t,
    '{"name": "Irène Zambo", "phone": "+237 650 12 12 12"}',
    '{"street_line": "Rue Ernest Gamgne", "district": "Akwa", "city": "Douala", "country_code": "CM", "instructions": ""}');
  update ardisto.deliveries set invoice_voided = true, revision = revision + 1 where id = d;

  -- A22: deposited by Aïcha eight days before.
  i := 21; v_t := v_start + v_span * (i * 8) / 320 - interval '8 days';
  d := ardisto.create_delivery(shop_a, 'ORD-1022', 'AKW-1022', 'XAF',
    jsonb_build_array(trevando_seed.line('Tabouret', 1, 9000)), 0, v_t,
    '{"name": "Roger Manga", "phone": "+237 699 00 99 00"}',
    '{"street_line": "Rue Kotto", "district": "Bonapriso", "city": "Douala", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.deposited(u_aicha, u_samuel, u_samuel, d, v_t + v_step, v_step);

  -- Shop B.
  i := 22; v_t := v_start + v_span * (i * 8) / 320;
  perform ardisto.create_delivery(shop_b, 'ORD-2001', 'BST-2001', 'XAF',
    jsonb_build_array(trevando_seed.line('Café 1 kg', 2, 5000)), 0, v_t,
    '{"name": "Anne Owona", "phone": "+237 677 11 11 11"}',
    '{"street_line": "Rue 1.750", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');

  i := 23; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_b, 'ORD-2002', 'BST-2002', 'XAF',
    jsonb_build_array(trevando_seed.line('Miel', 3, 3000)), 0, v_t,
    '{"name": "Blaise Ateba", "phone": "+237 677 22 22 22"}',
    '{"street_line": "Rue 1.815", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);

  i := 24; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_b, 'ORD-2003', 'BST-2003', 'EUR',
    jsonb_build_array(trevando_seed.line('Masque bois', 1, 4550)), 0, v_t,
    '{"name": "Claire Dupont", "phone": "+33 6 12 34 56 78"}',
    '{"street_line": "Rue 1.820", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_jean, 'trevando_claim_v1', d, '{}', v_t + v_step);
  e := trevando_seed.deliver_all(u_jean, d, v_t + 2 * v_step);
  perform trevando_seed.confirm_all(u_samuel, d, e, 'Samuel Nkodo', v_t + 3 * v_step);
  perform trevando_seed.cash(u_jean, d, 4550, v_t + 4 * v_step);

  i := 25; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_b, 'ORD-2004', 'BST-2004', 'EUR',
    jsonb_build_array(trevando_seed.line('Statuette', 1, 12000)), 500, v_t,
    '{"name": "Marc Lefèvre", "phone": "+33 6 98 76 54 32"}',
    '{"street_line": "Rue 1.828", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.deposited(u_jean, u_samuel, u_clarisse, d, v_t + v_step, v_step);

  i := 26; v_t := v_start + v_span * (i * 8) / 320;
  perform ardisto.create_delivery(shop_b, 'ORD-2005', 'BST-2005', 'EUR',
    jsonb_build_array(trevando_seed.line('Panier', 2, 1500)), 0, v_t,
    '{"name": "Julie Martin", "phone": "+33 7 11 22 33 44"}',
    '{"street_line": "Rue 1.832", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');

  i := 27; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_b, 'ORD-2006', 'BST-2006', 'NGN',
    jsonb_build_array(trevando_seed.line('Ankara', 1, 2500000)), 0, v_t,
    '{"name": "Chinedu Okafor", "phone": "+234 803 123 4567"}',
    '{"street_line": "Rue 1.840", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.deposited(u_jean, u_samuel, u_clarisse, d, v_t + v_step, v_step);

  i := 28; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_b, 'ORD-2007', 'BST-2007', 'XAF',
    jsonb_build_array(trevando_seed.line('Savon', 10, 500)), 0, v_t,
    '{"name": "Denis Mbarga", "phone": "+237 677 33 33 33"}',
    '{"street_line": "Rue 1.850", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_samuel, 'trevando_cancel_at_depot_v1', d, '{"reason": "Rupture de stock"}',
                           v_t + v_step);

  i := 29; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_b, 'ORD-2008', 'BST-2008', 'XAF',
    jsonb_build_array(trevando_seed.line('Cacao', 2, 4000)), 0, v_t,
    '{"name": "Edith Nana", "phone": "+237 677 44 44 44"}',
    '{"street_line": "Rue 1.860", "district": "Bastos", "city": "Yaoundé", "country_code": "CM", "instructions": ""}');
  perform trevando_seed.op(u_samuel, 'trevando_reassign_v1', d,
    jsonb_build_object('m', m_jean, 'reason', 'Livreur habituel du quartier'), v_t + v_step);

  -- Shop C (Carthage Lac), confirmations by the owner.
  i := 30; v_t := v_start + v_span * (i * 8) / 320;
  perform ardisto.create_delivery(shop_c, 'ORD-3001', 'CRT-3001', 'TND',
    jsonb_build_array(trevando_seed.line('Chéchia', 2, 12500)), 0, v_t,
    '{"name": "Amira Ben Salah", "phone": "+216 20 123 456"}',
    '{"street_line": "Rue du Lac Windermere", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');

  i := 31; v_t := v_start + v_span * (i * 8) / 320;
  perform ardisto.create_delivery(shop_c, 'ORD-3002', 'CRT-3002', 'TND',
    jsonb_build_array(trevando_seed.line('Huile d’olive', 3, 18750)), 0, v_t,
    '{"name": "Karim Jaziri", "phone": "+216 22 234 567"}',
    '{"street_line": "Rue du Lac Léman", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}',
    '{"line1": "Rue du Lac Léman", "street_line": "Rue du Lac Léman", "city": "Tunis", "district": "Les Berges du Lac", "country_code": "TN", "latitude": 36.8380, "longitude": 10.2400}');

  i := 32; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_c, 'ORD-3003', 'CRT-3003', 'TND',
    jsonb_build_array(trevando_seed.line('Poterie', 1, 45000)), 0, v_t,
    '{"name": "Sonia Trabelsi", "phone": "+216 23 345 678"}',
    '{"street_line": "Rue du Lac Turkana", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.op(u_youssef, 'trevando_claim_v1', d, '{}', v_t + v_step);

  i := 33; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_c, 'ORD-3004', 'CRT-3004', 'TND',
    jsonb_build_array(trevando_seed.line('Dattes', 4, 9500)), 0, v_t,
    '{"name": "Mehdi Gharbi", "phone": "+216 24 456 789"}',
    '{"street_line": "Rue du Lac Victoria", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.op(u_youssef, 'trevando_claim_v1', d, '{}', v_t + v_step);
  perform trevando_seed.cmd(u_youssef, d, 'status',
    jsonb_build_object('status', 'partially_delivered', 'proof', 'Reçu signé',
      'lines', (select jsonb_agg(jsonb_build_object('order_line_id', id, 'quantity_milliunits', 3000))
                from ardisto.delivery_lines where delivery_id = d)),
    'Une boîte manquante au départ', v_t + 2 * v_step);

  i := 34; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_c, 'ORD-3005', 'CRT-3005', 'TND',
    jsonb_build_array(trevando_seed.line('Harissa', 1, 10005)), 0, v_t,
    '{"name": "Leila Mansour", "phone": "+216 25 567 890"}',
    '{"street_line": "Rue du Lac Huron", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.op(u_youssef, 'trevando_claim_v1', d, '{}', v_t + v_step);
  e := trevando_seed.deliver_all(u_youssef, d, v_t + 2 * v_step);
  perform trevando_seed.confirm_all(u_clarisse, d, e, 'Clarisse Ekwa', v_t + 3 * v_step);
  perform trevando_seed.cash(u_youssef, d, 10005, v_t + 4 * v_step);

  i := 35; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_c, 'ORD-3006', 'CRT-3006', 'TND',
    jsonb_build_array(trevando_seed.line('Tapis', 1, 60000)), 0, v_t,
    '{"name": "Nizar Hammami", "phone": "+216 26 678 901"}',
    '{"street_line": "Rue du Lac Michigan", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.deposited(u_youssef, u_clarisse, u_clarisse, d, v_t + v_step, v_step);

  i := 36; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_c, 'ORD-3007', 'CRT-3007', 'TND',
    jsonb_build_array(trevando_seed.line('Cage', 1, 25000)), 0, v_t,
    '{"name": "Rim Ayari", "phone": "+216 27 789 012"}',
    '{"street_line": "Rue du Lac Tanganyika", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.op(u_youssef, 'trevando_claim_v1', d, '{}', v_t + v_step);
  perform trevando_seed.cmd(u_youssef, d, 'status', '{"status": "failed"}', 'Client injoignable',
                            v_t + 2 * v_step);

  i := 37; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_c, 'ORD-3008', 'CRT-3008', 'TND',
    jsonb_build_array(trevando_seed.line('Vase', 1, 15000)), 0, v_t,
    '{"name": "Walid Chebbi", "phone": "+216 28 890 123"}',
    '{"street_line": "Rue du Lac Ontario", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.op(u_clarisse, 'trevando_cancel_at_depot_v1', d, '{"reason": "Vase cassé au dépôt"}',
                           v_t + v_step);

  i := 38; v_t := v_start + v_span * (i * 8) / 320;
  d := ardisto.create_delivery(shop_c, 'ORD-3009', 'CRT-3009', 'EUR',
    jsonb_build_array(trevando_seed.line('Kilim', 1, 18000)), 0, v_t,
    '{"name": "Sophie Bernard", "phone": "+33 6 55 44 33 22"}',
    '{"street_line": "Rue du Lac Constance", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.op(u_youssef, 'trevando_claim_v1', d, '{}', v_t + v_step);

  i := 39; v_t := v_start + v_span * (i * 8) / 320 - interval '40 days';
  d := ardisto.create_delivery(shop_c, 'ORD-3010', 'CRT-3010', 'EUR',
    jsonb_build_array(trevando_seed.line('Lanterne', 1, 3500)), 0, v_t,
    '{"name": "Hans Weber", "phone": "+49 151 2345 6789"}',
    '{"street_line": "Rue du Lac Malaren", "district": "Les Berges du Lac", "city": "Tunis", "country_code": "TN", "instructions": ""}');
  perform trevando_seed.deposited(u_youssef, u_clarisse, u_clarisse, d, v_t + v_step, v_step);
end;
$$;

-- Reloads the demo data: everything of schema ardisto (but settings and the clock) and the stored
-- proofs are deleted; accounts are kept with their passwords, then the seed runs again at the
-- current business time.
create function trevando_test.reset() returns void
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  truncate ardisto.ledger, ardisto.delivery_events, ardisto.delivery_lines, ardisto.mutation_keys,
           ardisto.handover_proofs, ardisto.deliveries, ardisto.waiting_invoices, ardisto.delivery_settings,
           ardisto.delivery_rates, ardisto.handover_policies, ardisto.invitation_sends, ardisto.invitations,
           ardisto.staff_access, ardisto.team_member_stores, ardisto.team_members, ardisto.shops,
           ardisto.stores, ardisto.workspaces, ardisto.exchange_rates, ardisto.trevando_signals;
  truncate ardisto.outbox, auth.one_time_codes, auth.rate_events;
  delete from storage.objects where bucket_id = 'trevando-handover-videos';
  -- Accounts created since (sign-ups, codes) go; demo accounts keep their passwords.
  delete from auth.users where email not in (select unnest(trevando_seed.demo_emails()));
  update auth.users set raw_user_meta_data = '{}'::jsonb;
  perform trevando_seed.load_demo(ardisto.trevando_now(), null);
end;
$$;
grant execute on function trevando_test.reset() to service_role;
