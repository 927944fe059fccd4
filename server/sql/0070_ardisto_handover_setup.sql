-- Handover proofs (photos and videos of a delivery), their storage rules, and the owner's
-- delivery settings (rates, admission).

create function ardisto.require_workspace_scope(p_workspace uuid) returns uuid
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_user();
begin
  if not exists (select 1 from ardisto.stores s
                 where s.workspace_id = p_workspace and (ardisto.trevando_caps(v_user, s.id)).has_scope) then
    perform ardisto.forbidden('no_scope');
  end if;
  return v_user;
end;
$$;

create function ardisto.policy_json(p_workspace uuid, p_user uuid) returns jsonb
language sql stable
set search_path = ardisto, pg_temp
as $$
  select jsonb_build_object(
    'workspace_id', p_workspace,
    'video_required', coalesce(p.video_required, false),
    'photo_required', coalesce(p.photo_required, false),
    'can_manage', exists (select 1 from ardisto.workspaces where id = p_workspace and owner_user_id = p_user))
  from (select 1) one left join ardisto.handover_policies p on p.workspace_id = p_workspace
$$;

create function ardisto.trevando_handover_policy_v1(w uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.policy_json(w, ardisto.require_workspace_scope(w));
end;
$$;

create function ardisto.trevando_save_handover_policy_v2(w uuid, video_required boolean, photo_required boolean)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.save_policy(w, video_required, photo_required);
end;
$$;

create function ardisto.save_policy(p_workspace uuid, p_video boolean, p_photo boolean) returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_owner(p_workspace);
begin
  if p_video is null or p_photo is null then
    perform ardisto.bad_param('invalid_policy');
  end if;
  insert into ardisto.handover_policies(workspace_id, video_required, photo_required, updated_at)
  values (p_workspace, p_video, p_photo, now())
  on conflict (workspace_id) do update
    set video_required = excluded.video_required, photo_required = excluded.photo_required, updated_at = now();
  perform ardisto.signal(p_workspace, s.id, null, 'policy') from ardisto.stores s where s.workspace_id = p_workspace;
  return ardisto.policy_json(p_workspace, v_user);
end;
$$;

-- The delivery d of workspace w and the caller's rights on its store (42501 without a scope).
create function ardisto.delivery_scope(p_workspace uuid, p_delivery uuid, out o_delivery ardisto.deliveries,
                                       out o_caps ardisto.caps)
language plpgsql stable
set search_path = ardisto, pg_temp
as $$
begin
  select * into o_delivery from ardisto.deliveries where id = p_delivery and workspace_id = p_workspace;
  if o_delivery.id is null then
    perform ardisto.forbidden('delivery_not_found');
  end if;
  o_caps := ardisto.require_scope(p_workspace, o_delivery.store_id);
end;
$$;

create function ardisto.trevando_handover_videos_v1(w uuid, d uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_scope record;
begin
  select * into v_scope from ardisto.delivery_scope(w, d);
  return jsonb_build_object(
    'workspace_id', w,
    'delivery_id', d,
    'can_manage', (v_scope.o_caps).can_manage,
    'videos', (select coalesce(jsonb_agg(jsonb_build_object(
                        'id', p.id, 'media_kind', p.media_kind, 'size_bytes', p.size_bytes,
                        'object_path', p.object_path, 'mime_type', p.mime_type,
                        'testimonial_consent', p.testimonial_consent, 'consent_note', p.consent_note)
                      order by p.created_at, p.id), '[]'::jsonb)
               from ardisto.handover_proofs p where p.delivery_id = d));
end;
$$;

create function ardisto.proof_mime_type(p_extension text) returns text
language sql immutable
as $$
  select case lower(p_extension)
    when 'mov' then 'video/quicktime' when 'webm' then 'video/webm' when 'mp4' then 'video/mp4'
    when 'jpg' then 'image/jpeg' when 'png' then 'image/png' when 'webp' then 'image/webp' end
$$;

-- The delivery named by a proof path "<w>/<d>/<v4 uuid>.<ext>", or null when the path breaks the rule.
create function ardisto.proof_path_delivery(p_path text, out o_workspace uuid, out o_delivery uuid,
                                            out o_mime_type text)
language plpgsql immutable
as $$
declare
  v_parts text[];
begin
  v_parts := regexp_match(p_path,
    '^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})/'
    '([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})/'
    '[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.(mov|webm|mp4|jpg|png|webp)$');
  if v_parts is not null then
    o_workspace := v_parts[1]::uuid;
    o_delivery := v_parts[2]::uuid;
    o_mime_type := ardisto.proof_mime_type(v_parts[3]);
  end if;
end;
$$;

-- Storage rule of an upload to the handover bucket: 'ok', 'invalid' (HTTP 400) or
-- 'forbidden' (403). The caller must be the courier assigned to the delivery of the path.
create function ardisto.storage_upload_check(p_user uuid, p_bucket text, p_name text, p_mime_type text,
                                             p_size bigint)
returns text
language plpgsql stable security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_path record;
  v_delivery ardisto.deliveries;
begin
  if p_bucket is distinct from 'trevando-handover-videos' then
    return 'invalid';
  end if;
  select * into v_path from ardisto.proof_path_delivery(p_name);
  if v_path.o_delivery is null or v_path.o_mime_type is distinct from p_mime_type
     or p_size is null or p_size < 1024 or p_size > 52428800 then
    return 'invalid';
  end if;
  select * into v_delivery from ardisto.deliveries
   where id = v_path.o_delivery and workspace_id = v_path.o_workspace;
  if v_delivery.id is null or p_user is null
     or not (ardisto.trevando_caps(p_user, v_delivery.store_id)).has_scope
     or not exists (select 1 from ardisto.team_members
                    where membership_id = v_delivery.courier_member_id and user_id = p_user and active) then
    return 'forbidden';
  end if;
  return 'ok';
end;
$$;

-- Whether the user may read (sign a link to) a stored proof: any scope on the delivery's store.
create function ardisto.storage_read_check(p_user uuid, p_bucket text, p_name text) returns boolean
language plpgsql stable security definer
set search_path = ardisto, pg_temp
as $$
declare
  v_path record;
  v_store uuid;
begin
  if p_bucket is distinct from 'trevando-handover-videos' or p_user is null then
    return false;
  end if;
  select * into v_path from ardisto.proof_path_delivery(p_name);
  select store_id into v_store from ardisto.deliveries
   where id = v_path.o_delivery and workspace_id = v_path.o_workspace;
  return v_store is not null and (ardisto.trevando_caps(p_user, v_store)).has_scope;
end;
$$;
grant execute on function ardisto.storage_upload_check(uuid, text, text, text, bigint),
                          ardisto.storage_read_check(uuid, text, text) to service_role;

create function ardisto.trevando_attach_handover_video_v1(w uuid, d uuid, object_path text, mime_type text,
                                                          size_bytes bigint, duration_ms bigint)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.attach_proof(w, d, object_path, mime_type, size_bytes, duration_ms);
end;
$$;

create function ardisto.attach_proof(p_workspace uuid, p_delivery uuid, p_path text, p_mime_type text,
                                     p_size bigint, p_duration bigint)
returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_user uuid := ardisto.require_user();
  v_scope record;
  v_object storage.objects;
  v_path record;
  v_id uuid;
begin
  select * into v_scope from ardisto.delivery_scope(p_workspace, p_delivery);
  if not exists (select 1 from ardisto.team_members
                 where membership_id = (v_scope.o_delivery).courier_member_id and user_id = v_user and active) then
    perform ardisto.forbidden('not_assigned_courier');
  end if;
  select * into v_object from storage.objects
   where bucket_id = 'trevando-handover-videos' and name = p_path;
  select * into v_path from ardisto.proof_path_delivery(p_path);
  if v_object.name is null or v_object.owner is distinct from v_user
     or v_path.o_delivery is distinct from p_delivery or v_path.o_workspace is distinct from p_workspace
     or v_object.mime_type is distinct from p_mime_type or v_object.size is distinct from p_size
     or (p_duration is not null and p_duration < 0) then
    perform ardisto.bad_param('invalid_object');
  end if;
  if exists (select 1 from ardisto.handover_proofs where object_path = p_path) then
    raise exception using errcode = '23505', message = 'already_attached';
  end if;
  insert into ardisto.handover_proofs(workspace_id, delivery_id, object_path, media_kind, mime_type,
                                      size_bytes, duration_ms, uploaded_by, created_at)
  values (p_workspace, p_delivery, p_path,
          case when p_mime_type like 'image/%' then 'photo' else 'video' end,
          p_mime_type, p_size, p_duration, v_user, ardisto.trevando_now())
  returning id into v_id;
  perform ardisto.signal(p_workspace, (v_scope.o_delivery).store_id, p_delivery, 'handover');
  return jsonb_build_object('workspace_id', p_workspace, 'id', v_id, 'delivery_id', p_delivery);
end;
$$;

create function ardisto.trevando_set_handover_testimonial_v1(w uuid, video uuid, consent boolean, note text)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.set_testimonial(w, video, consent, note);
end;
$$;

create function ardisto.set_testimonial(p_workspace uuid, p_proof uuid, p_consent boolean, p_note text)
returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_proof ardisto.handover_proofs;
  v_store uuid;
  v_note text := btrim(coalesce(p_note, ''));
begin
  perform ardisto.require_user();
  select * into v_proof from ardisto.handover_proofs
   where id = p_proof and workspace_id = p_workspace for update;
  select store_id into v_store from ardisto.deliveries where id = v_proof.delivery_id;
  if v_proof.id is null or not (ardisto.require_scope(p_workspace, v_store)).can_manage then
    perform ardisto.forbidden('not_allowed');
  end if;
  if p_consent is null or (p_consent and length(v_note) not between 5 and 300) then
    perform ardisto.bad_param('invalid_consent_note');
  end if;
  update ardisto.handover_proofs
     set testimonial_consent = p_consent, consent_note = case when p_consent then v_note end
   where id = p_proof;
  perform ardisto.signal(p_workspace, v_store, v_proof.delivery_id, 'handover');
  return jsonb_build_object('workspace_id', p_workspace, 'id', p_proof, 'testimonial_consent', p_consent);
end;
$$;

-- Delivery settings ----------------------------------------------------------------------------

create function ardisto.trevando_setup_read_v1(w uuid, s uuid) returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  perform ardisto.require_assign(w, s);
  return jsonb_build_object(
    'settings', (select jsonb_build_object('rate_id', ds.rate_id, 'enabled', ds.enabled,
                                           'destination_mode', ds.destination_mode, 'revision', ds.revision)
                 from ardisto.delivery_settings ds where ds.store_id = s),
    'rates', (select coalesce(jsonb_agg(jsonb_build_object('id', r.id, 'label', r.label,
                                                           'service_level', r.service_level,
                                                           'currency_code', r.currency_code)
                                        order by r.created_at, r.id), '[]'::jsonb)
              from ardisto.delivery_rates r where r.store_id = s),
    'waiting_address', (select count(*) from ardisto.waiting_invoices wi
                        where wi.store_id = s and wi.intake_status = 'waiting_address'));
end;
$$;

create function ardisto.trevando_setup_save_v1(w uuid, s uuid, rate uuid, enabled boolean, r bigint)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.setup_save(w, s, rate, enabled, r);
end;
$$;

create function ardisto.setup_save(p_workspace uuid, p_store uuid, p_rate uuid, p_enabled boolean,
                                   p_revision bigint)
returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_settings ardisto.delivery_settings;
  v_revision bigint;
begin
  perform ardisto.require_assign(p_workspace, p_store);
  select * into v_settings from ardisto.delivery_settings where store_id = p_store for update;
  if p_revision is distinct from coalesce(v_settings.revision, -1) then
    raise exception using errcode = '40001', message = 'stale_revision';
  end if;
  if p_rate is null or not exists (select 1 from ardisto.delivery_rates where id = p_rate and store_id = p_store) then
    raise exception using errcode = '23503', message = 'unknown_rate';
  end if;
  if p_enabled is null then
    perform ardisto.bad_param('invalid_enabled');
  end if;
  insert into ardisto.delivery_settings(store_id, rate_id, enabled, destination_mode, revision)
  values (p_store, p_rate, p_enabled, case when p_enabled then 'manual' else 'auto' end, 1)
  on conflict (store_id) do update
    set rate_id = excluded.rate_id, enabled = excluded.enabled, destination_mode = excluded.destination_mode,
        revision = ardisto.delivery_settings.revision + 1
  returning revision into v_revision;
  perform ardisto.signal(p_workspace, p_store, null, 'settings');
  return jsonb_build_object('store_id', p_store, 'revision', v_revision);
end;
$$;

create function ardisto.trevando_create_terms_v1(w uuid, s uuid, label text, country text, city text,
                                                 service text)
returns jsonb
language plpgsql security definer
set search_path = ardisto, pg_temp
as $$
begin
  return ardisto.create_terms(w, s, label, country, city, service);
end;
$$;

create function ardisto.create_terms(p_workspace uuid, p_store uuid, p_label text, p_country text, p_city text,
                                     p_service text)
returns jsonb
language plpgsql
set search_path = ardisto, pg_temp
as $$
declare
  v_label text := btrim(coalesce(p_label, ''));
  v_city text := btrim(coalesce(p_city, ''));
  v_country text := btrim(coalesce(p_country, ''));
  v_id uuid;
begin
  perform ardisto.require_assign(p_workspace, p_store);
  if length(v_label) not between 1 and 160 or v_country !~ '^[A-Z]{2}$' or length(v_city) not between 1 and 120
     or p_service is null or p_service not in ('standard', 'pickup') then
    perform ardisto.bad_param('invalid_terms');
  end if;
  insert into ardisto.delivery_rates(workspace_id, store_id, label, country_code, city, service_level,
                                     currency_code)
  select p_workspace, p_store, v_label, v_country, v_city, p_service, currency_code
  from ardisto.stores where id = p_store
  returning id into v_id;
  perform ardisto.signal(p_workspace, p_store, null, 'settings');
  return to_jsonb(v_id::text);
end;
$$;

grant execute on function
  ardisto.trevando_handover_policy_v1(uuid),
  ardisto.trevando_save_handover_policy_v2(uuid, boolean, boolean),
  ardisto.trevando_handover_videos_v1(uuid, uuid),
  ardisto.trevando_attach_handover_video_v1(uuid, uuid, text, text, bigint, bigint),
  ardisto.trevando_set_handover_testimonial_v1(uuid, uuid, boolean, text),
  ardisto.trevando_setup_read_v1(uuid, uuid),
  ardisto.trevando_setup_save_v1(uuid, uuid, uuid, boolean, bigint),
  ardisto.trevando_create_terms_v1(uuid, uuid, text, text, text, text)
  to authenticated;
