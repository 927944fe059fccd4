-- to_char is stable, not immutable: declared immutable, ardisto.iso could never be inlined into the
-- queries that call it once per row (the feed builds several timestamps per order).
alter function ardisto.iso(timestamptz) stable;
