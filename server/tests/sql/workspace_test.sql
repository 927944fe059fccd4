-- Reads and owner settings: scopes and their flags, shop directory and opening, the access rules
-- of the reads, delivery settings, handover policy and proofs with their storage rules.

create function t.scope(p_store text) returns jsonb
language sql
as $$ select c from jsonb_array_elements(ardisto.trevando_context_v1()) c where c ->> 'store_name' = p_store $$;

create function t.flags(p_scope jsonb) returns text
language sql immutable
as $$
  select string_agg(k, ',' order by k) from jsonb_each(p_scope) e(k, v) where k like 'can\_%' and v = 'true'::jsonb
$$;

create function t.put_object(p_path text, p_owner text, p_mime text, p_size integer) returns void
language sql security definer
as $$
  insert into storage.objects(bucket_id, name, owner, size, mime_type, data)
  values ('trevando-handover-videos', p_path, t.uid(p_owner), p_size, p_mime, convert_to(repeat('x', p_size), 'UTF8'))
$$;

create function t.upload_check(p_user text, p_path text, p_mime text, p_size bigint) returns text
language sql security definer
as $$ select ardisto.storage_upload_check(t.uid(p_user), 'trevando-handover-videos', p_path, p_mime, p_size) $$;

create function t.read_check(p_user text, p_path text) returns boolean
language sql security definer
as $$ select ardisto.storage_read_check(t.uid(p_user), 'trevando-handover-videos', p_path) $$;
grant execute on all functions in schema t to authenticated;

set role authenticated;

-- Scopes: one per shop, ordered by workspace then shop, with the flags of each role.
do $$
declare
  c record;
  ctx jsonb;
begin
  perform t.login('clarisse.owner@example.test');
  ctx := ardisto.trevando_context_v1();
  perform t.eq(array(select x ->> 'store_name' from jsonb_array_elements(ctx) x),
               array['Carthage Lac', 'Ekwa Akwa', 'Ekwa Bastos'], 'owner scopes in order');
  perform t.eq(ctx -> 1 ->> 'business_day', '2024-05-15', 'business day');
  perform t.eq(ctx -> 1 ->> 'timezone', 'Africa/Douala', 'time zone');
  perform t.eq(ctx -> 1 ->> 'actor_first_name', 'Clarisse', 'actor first name');
  perform t.eq(ctx -> 1 ->> 'actor_display_name', 'Clarisse Ekwa', 'actor display name');
  for c in select * from (values
    ('clarisse.owner@example.test', 'Ekwa Akwa',
     'can_assign,can_confirm_money,can_confirm_stock,can_manage,can_supervise,can_view_financial'),
    ('samuel.manager@example.test', 'Ekwa Akwa',
     'can_confirm_money,can_confirm_stock,can_manage,can_supervise,can_view_financial'),
    ('samuel.manager@example.test', 'Ekwa Bastos', 'can_confirm_stock,can_manage,can_supervise,can_view_financial'),
    ('ines.supervisor@example.test', 'Ekwa Akwa', 'can_confirm_money,can_supervise,can_view_financial'),
    ('jean.courier@example.test', 'Ekwa Bastos', 'can_work_as_courier'),
    ('youssef.courier@example.test', 'Carthage Lac', 'can_work_as_courier')) as x(email, store, flags) loop
    perform t.login(c.email);
    perform t.eq(t.flags(t.scope(c.store)), c.flags, c.email || ' on ' || c.store);
  end loop;
  perform t.login('ines.supervisor@example.test');
  perform t.eq(jsonb_array_length(ardisto.trevando_context_v1()), 1, 'supervisor of one shop');
  perform t.login('aicha.courier@example.test');
  perform t.eq(jsonb_array_length(ardisto.trevando_context_v1()), 1, 'courier of one shop');
end
$$;

-- Shop directory and opening a shop.
do $$
declare
  kribi jsonb;
  opened jsonb;
begin
  perform t.login('jean.courier@example.test');
  perform t.eq(ardisto.trevando_shop_directory_v1(), '[]'::jsonb, 'no directory for a courier');
  perform t.login('clarisse.owner@example.test');
  select s into kribi from jsonb_array_elements(ardisto.trevando_shop_directory_v1()) s where s ->> 'name' = 'Ekwa Kribi';
  perform t.eq(kribi -> 'ardisto_store_id', 'null'::jsonb, 'unopened shop has no store');
  perform t.login('samuel.manager@example.test');
  perform t.fails(format('select ardisto.trevando_open_shop_v1(%L, %L)', kribi ->> 'workspace_id', kribi ->> 'shop_id'),
                  '42501', 'only the owner opens a shop');
  perform t.login('clarisse.owner@example.test');
  opened := ardisto.trevando_open_shop_v1((kribi ->> 'workspace_id')::uuid, (kribi ->> 'shop_id')::uuid);
  perform t.eq(opened ->> 'shop_id', kribi ->> 'shop_id', 'opened shop');
  perform t.eq(t.scope('Ekwa Kribi') ->> 'store_id', opened ->> 'store_id', 'new scope for the opened shop');
  perform t.eq(ardisto.trevando_open_shop_v1((kribi ->> 'workspace_id')::uuid, (kribi ->> 'shop_id')::uuid),
               opened, 'opening again keeps the store');
  perform t.eq((select s ->> 'ardisto_store_id' from jsonb_array_elements(ardisto.trevando_shop_directory_v1()) s
                where s ->> 'name' = 'Ekwa Kribi'), opened ->> 'store_id', 'directory shows the binding');
end
$$;

-- Who may read what.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  a uuid := t.s('Ekwa Akwa');
  b uuid := t.s('Ekwa Bastos');
  summary jsonb;
  pending jsonb;
  rates jsonb;
begin
  perform t.login('jean.courier@example.test');
  perform t.eq((t.row('AKW-1006')) ? 'financial', false, 'no financial record for a courier');
  perform t.eq(t.row('AKW-1006') ->> 'remaining_minor', '29000', 'remaining amount still sent');
  perform t.eq(t.row('AKW-1015') ->> 'workflow_status', 'deposited', 'courier sees deposited too');
  summary := ardisto.trevando_financial_summary_v1(w, a, null, null, null);
  perform t.eq(summary - 'current_at', '{"contract_version": 1, "timezone": "Africa/Douala", "first_day": "2024-05-15",
                 "last_day": "2024-05-15", "current_business_day": "2024-05-15", "basis": "trevando_ledger_v1",
                 "currency_rows": [], "courier_rows": []}'::jsonb, 'courier summary: valid and empty');
  perform t.eq(summary ->> 'current_at', '2024-05-15T12:00:00.000000Z', 'summary time');
  perform t.fails(format('select ardisto.trevando_financial_summary_v1(%L, %L, %L, null, null)', w, a, '2024-05-01'),
                  '22023', 'period with one day');
  perform t.fails(format('select ardisto.trevando_financial_summary_v1(%L, %L, %L, %L, null)', w, a, '2024-05-02',
                         '2024-05-01'), '22023', 'period backwards');
  perform t.fails(format('select ardisto.trevando_dashboard_v1(%L, %L, null, null, null)', w, a), '42501',
                  'dashboard needs the financial right');
  perform t.fails(format('select ardisto.trevando_summary_currency_v1(%L, %L)', w, a), '42501',
                  'rates need the financial right');
  perform t.fails(format('select ardisto.trevando_courier_directory_v1(%L, %L)', w, a), '42501',
                  'courier directory needs supervision');
  perform t.fails(format('select ardisto.trevando_pending_destination_map_v1(%L, %L)', w, a), '42501',
                  'waiting invoices need the manager right');

  perform t.login('ines.supervisor@example.test');
  perform t.eq(array(select c ->> 'label' from jsonb_array_elements(ardisto.trevando_courier_directory_v1(w, a)) c),
               array['Aïcha Bello', 'Jean Mbarga', 'Paul Essomba'], 'couriers of Shop A by label');
  perform t.eq(ardisto.trevando_courier_directory_v1(w, a) -> 2 -> 'avatar_url', 'null'::jsonb, 'Paul has no picture');
  perform t.fails(format('select ardisto.trevando_courier_roster_v1(%L, %L)', w, a), '42501',
                  'roster needs the manager right');
  perform t.fails(format('select ardisto.trevando_feed_v2(%L, %L, null)', w, b), '42501', 'feed of another shop');

  perform t.login('samuel.manager@example.test');
  pending := ardisto.trevando_pending_destination_map_v1(w, a);
  perform t.eq(array(select p ->> 'invoice_number' from jsonb_array_elements(pending) p),
               array['AKW-9001', 'AKW-9002', 'AKW-9003'], 'waiting invoices of Shop A');
  perform t.ok(pending -> 0 ->> 'delivery_id' like 'invoice:%', 'waiting invoice id');
  perform t.eq((pending -> 0) - 'delivery_id', '{"source_type": "invoice_waiting", "invoice_number": "AKW-9001",
                 "intake_status": "waiting_address", "destination": {"city": "Douala"}, "courier_member_id": null,
                 "courier_name": null, "status": "planned"}'::jsonb, 'waiting invoice row');
  perform t.eq((pending -> 1) ? 'destination', false, 'no destination key without destination');
  rates := ardisto.trevando_summary_currency_v1(w, b);
  perform t.eq(rates ->> 'shop_currency', 'XAF', 'shop currency');
  perform t.eq(rates -> 'rates', '[{"currency_code": "EUR", "rate_fcfa": 655.957}, {"currency_code": "TND", "rate_fcfa": 210.5},
                 {"currency_code": "USD", "rate_fcfa": 600}, {"currency_code": "XAF", "rate_fcfa": 1}]'::jsonb,
               'rates, no NGN');
  -- S12: yesterday on Shop A: A15 deposited 22 000 (Jean), A20 cancelled 4 500 (no courier).
  perform t.eq((select jsonb_agg(r order by r ->> 'courier_label')
                from jsonb_array_elements(ardisto.trevando_dashboard_v1(w, a, '2024-05-14', '2024-05-14', null) -> 'rows') r),
               jsonb_build_array(
                 jsonb_build_object('currency_code', 'XAF', 'courier_member_id', t.m('Jean Mbarga'),
                   'courier_label', 'Jean Mbarga', 'sold_minor', '22000', 'deposited_minor', '22000',
                   'cash_declared_minor', '22000', 'cash_to_deposit_minor', '0',
                   'sale_confirmation_pending_minor', '0', 'cancelled_minor', '0'),
                 jsonb_build_object('currency_code', 'XAF', 'courier_member_id', null, 'courier_label', null,
                   'sold_minor', '0', 'deposited_minor', '0', 'cash_declared_minor', '0', 'cash_to_deposit_minor', '0',
                   'sale_confirmation_pending_minor', '0', 'cancelled_minor', '4500')),
               'S12 yesterday''s dashboard');
  perform t.eq(jsonb_array_length(ardisto.trevando_dashboard_v1(w, a, '2024-05-14', '2024-05-14', t.m('Aïcha Bello')) -> 'rows'),
               0, 'dashboard restricted to a courier');
  -- Shop B, whole history: one row per currency with a courier, NGN included.
  perform t.eq(array(select r ->> 'currency_code' from jsonb_array_elements(
                       ardisto.trevando_dashboard_v1(w, b, null, null, null) -> 'rows') r),
               array['EUR', 'NGN', 'XAF'], 'Shop B dashboard currencies');
end
$$;

-- Delivery settings of the owner.
do $$
declare
  w uuid := t.w('Maison Ekwa');
  a uuid := t.s('Ekwa Akwa');
  b uuid := t.s('Ekwa Bastos');
  setup jsonb;
  bastos uuid;
  created jsonb;
begin
  perform t.login('samuel.manager@example.test');
  perform t.fails(format('select ardisto.trevando_setup_read_v1(%L, %L)', w, a), '42501', 'settings are the owner''s');
  perform t.login('clarisse.owner@example.test');
  setup := ardisto.trevando_setup_read_v1(w, a);
  perform t.eq((setup -> 'settings') - 'rate_id', '{"enabled": true, "destination_mode": "manual", "revision": 3}'::jsonb,
               'Shop A settings');
  perform t.eq(array(select r ->> 'label' from jsonb_array_elements(setup -> 'rates') r),
               array['Zone Akwa', 'Retrait boutique'], 'Shop A rates');
  perform t.eq(setup -> 'waiting_address', '1'::jsonb, 'invoices waiting for an address');
  setup := ardisto.trevando_setup_read_v1(w, b);
  perform t.eq(setup -> 'settings', 'null'::jsonb, 'Shop B has no settings');
  bastos := (setup -> 'rates' -> 0 ->> 'id')::uuid;
  perform t.fails(format('select ardisto.trevando_setup_save_v1(%L, %L, %L, true, 0)', w, b, bastos), '40001',
                  'first save must send -1');
  perform t.fails(format('select ardisto.trevando_setup_save_v1(%L, %L, %L, true, -1)', w, b,
                         (ardisto.trevando_setup_read_v1(w, a) -> 'rates' -> 0 ->> 'id')), '23503',
                  'rate of another shop');
  perform ardisto.trevando_setup_save_v1(w, b, bastos, true, -1);
  perform t.eq((ardisto.trevando_setup_read_v1(w, b) -> 'settings') - 'rate_id',
               '{"enabled": true, "destination_mode": "manual", "revision": 1}'::jsonb, 'Shop B saved');
  perform t.fails(format('select ardisto.trevando_setup_save_v1(%L, %L, %L, false, -1)', w, b, bastos), '40001',
                  'stale settings save');
  perform ardisto.trevando_setup_save_v1(w, b, bastos, false, 1);
  perform t.eq(ardisto.trevando_setup_read_v1(w, b) -> 'settings' ->> 'destination_mode', 'auto', 'disabled is auto');

  created := ardisto.trevando_create_terms_v1(t.w('Atelier Carthage'), t.s('Carthage Lac'), ' Zone Lac ', 'TN', 'Tunis',
                                              'pickup');
  perform t.eq(jsonb_typeof(created), 'string', 'new terms id as a JSON string');
  perform t.eq((select r from jsonb_array_elements(ardisto.trevando_setup_read_v1(t.w('Atelier Carthage'),
                t.s('Carthage Lac')) -> 'rates') r where r ->> 'id' = created #>> '{}'),
               jsonb_build_object('id', created #>> '{}', 'label', 'Zone Lac', 'service_level', 'pickup',
                                  'currency_code', 'TND'), 'created terms');
  perform t.fails(format('select ardisto.trevando_create_terms_v1(%L, %L, %L, %L, %L, %L)', w, a, 'Zone', 'cm',
                         'Douala', 'standard'), '22023', 'lower-case country');
  perform t.fails(format('select ardisto.trevando_create_terms_v1(%L, %L, %L, %L, %L, %L)', w, a, 'Zone', 'CM',
                         'Douala', 'express'), '22023', 'unknown service');
  perform t.fails(format('select ardisto.trevando_create_terms_v1(%L, %L, %L, %L, %L, %L)', w, a, repeat('z', 161),
                         'CM', 'Douala', 'standard'), '22023', 'label too long');
end
$$;

-- Handover policy and proofs.
do $$
declare
  w1 uuid := t.w('Maison Ekwa');
  w2 uuid := t.w('Atelier Carthage');
  c03 uuid := t.d('CRT-3003');
  path text := w2 || '/' || c03 || '/' || gen_random_uuid() || '.jpg';
  videos jsonb;
  attached jsonb;
begin
  perform t.login('youssef.courier@example.test');
  perform t.eq(ardisto.trevando_handover_policy_v1(w2),
               jsonb_build_object('workspace_id', w2, 'video_required', false, 'photo_required', true,
                                  'can_manage', false), 'W2 policy for a courier');
  perform t.fails(format('select ardisto.trevando_handover_policy_v1(%L)', w1), '42501', 'policy of another workspace');
  perform t.fails(format('select ardisto.trevando_save_handover_policy_v2(%L, true, true)', w2), '42501',
                  'only the owner edits the policy');

  -- S14: upload rules, then attach.
  perform t.eq(t.upload_check('youssef.courier@example.test', path, 'image/jpeg', 1024), 'ok', 'upload allowed');
  perform t.eq(t.upload_check('youssef.courier@example.test', path, 'image/jpeg', 1023), 'invalid', 'too small');
  perform t.eq(t.upload_check('youssef.courier@example.test', path, 'image/jpeg', 52428801), 'invalid', 'too big');
  perform t.eq(t.upload_check('youssef.courier@example.test', path, 'image/png', 2048), 'invalid', 'type of another extension');
  perform t.eq(t.upload_check('youssef.courier@example.test', replace(path, '.jpg', '.gif'), 'image/gif', 2048), 'invalid',
               'extension not allowed');
  perform t.eq(t.upload_check('youssef.courier@example.test', w2 || '/' || c03 || '/../x.jpg', 'image/jpeg', 2048),
               'invalid', 'path escaping its folder');
  perform t.eq(t.upload_check('youssef.courier@example.test', w2 || '/' || c03 || '/' || upper(gen_random_uuid()::text)
                              || '.jpg', 'image/jpeg', 2048), 'invalid', 'upper-case name');
  perform t.eq(t.upload_check('jean.courier@example.test', path, 'image/jpeg', 2048), 'forbidden', 'not his order');
  perform t.eq(t.upload_check('youssef.courier@example.test', w1 || '/' || c03 || '/' || gen_random_uuid() || '.jpg',
                              'image/jpeg', 2048), 'forbidden', 'order of another workspace');
  perform t.put_object(path, 'youssef.courier@example.test', 'image/jpeg', 2048);
  perform t.fails(format('select ardisto.trevando_attach_handover_video_v1(%L, %L, %L, %L, 4096, null)', w2, c03, path,
                         'image/jpeg'), '22023', 'size differing from the stored object');
  attached := ardisto.trevando_attach_handover_video_v1(w2, c03, path, 'image/jpeg', 2048, null);
  perform t.eq(attached ->> 'workspace_id', w2::text, 'attach answers the workspace');
  perform t.fails(format('select ardisto.trevando_attach_handover_video_v1(%L, %L, %L, %L, 2048, null)', w2, c03, path,
                         'image/jpeg'), '23505', 'attached twice');
  videos := ardisto.trevando_handover_videos_v1(w2, c03);
  perform t.eq(videos -> 'videos' -> 0 ->> 'media_kind', 'photo', 'image is a photo');
  perform t.eq(videos -> 'can_manage', 'false'::jsonb, 'courier does not manage proofs');

  perform t.login('clarisse.owner@example.test');
  perform t.ok(t.read_check('clarisse.owner@example.test', path), 'owner may read the proof');
  perform t.ok(not t.read_check('jean.courier@example.test', path), 'a stranger may not');
  perform t.fails(format('select ardisto.trevando_set_handover_testimonial_v1(%L, %L, true, %L)', w2,
                         attached ->> 'id', ' abcd '), '22023', 'consent note of 4 characters');
  perform t.eq(ardisto.trevando_set_handover_testimonial_v1(w2, (attached ->> 'id')::uuid, true, 'abcde'),
               jsonb_build_object('workspace_id', w2, 'id', attached ->> 'id', 'testimonial_consent', true),
               'consent given');
  perform ardisto.trevando_set_handover_testimonial_v1(w2, (attached ->> 'id')::uuid, false, 'ignored');
  perform t.eq(ardisto.trevando_handover_videos_v1(w2, c03) -> 'videos' -> 0 -> 'consent_note', 'null'::jsonb,
               'withdrawn consent clears the note');

  perform t.login('samuel.manager@example.test');
  videos := ardisto.trevando_handover_videos_v1(w1, t.d('AKW-1011'));
  perform t.eq(videos -> 'can_manage', 'true'::jsonb, 'manager manages proofs');
  perform t.eq(array(select v ->> 'media_kind' from jsonb_array_elements(videos -> 'videos') v),
               array['photo', 'video'], 'A11 proofs, oldest first');
  perform t.eq(videos -> 'videos' -> 1 ->> 'consent_note', 'Accord écrit par WhatsApp le 10/11', 'A11 consent');

  perform t.login('clarisse.owner@example.test');
  perform t.eq(ardisto.trevando_save_handover_policy_v2(w1, true, false),
               jsonb_build_object('workspace_id', w1, 'video_required', true, 'photo_required', false,
                                  'can_manage', true), 'policy saved');
end
$$;
reset role;
