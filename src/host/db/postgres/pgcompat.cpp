// The objects the translated statements use on a PostgreSQL server, in the schema "hostdb":
// the pinyin collation and the functions of SQL Server's that the server lacks (or counts
// differently). Made by the first connection that finds them missing or older than this
// version, in one transaction under an advisory lock, so that two workstations starting at
// once make them once.
#include "pgcompat.h"

namespace hostdb::pg {

// The number that compatScript records in hostdb.objects under the name compat. A server that
// already records it counts as up to date, so an edit to the script reaches such a server only
// when the number is raised along with it. The script writes the number without comparing it to
// the stored one: run over a newer server, it would put back its own function bodies and its lower
// number. The test for an older version therefore has to come before the script is run.
int compatVersion()
{
    // With 3 the script ends in VALUES ('compat', 3). A server without the row gets it inserted;
    // on one that records 2 the primary key on name conflicts and the same row is updated to 3, so
    // compat keeps a single row. The value goes into an int column, so it must stay a whole
    // number.
    return 3;
}

// The script can be run again over its own result, but two kinds of change need more than an edit.
// An existing collation is left as it is, so a new locale does not reach it, and CREATE OR REPLACE
// cannot change a function's return type or parameter names without a DROP first. The schema must
// come first, and the version row last, after its table. There is no BEGIN or COMMIT inside: the
// caller's transaction makes a failure undo objects and version together. Being many statements,
// it cannot go through a prepared statement.
QString compatScript()
{
    return QStringLiteral(R"SQL(
CREATE SCHEMA IF NOT EXISTS hostdb;

-- Chinese text order of the server: pinyin, case and width not counted, digits and Latin
-- before Chinese.
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_collation c JOIN pg_namespace n ON n.oid = c.collnamespace
                 WHERE n.nspname = 'hostdb' AND c.collname = 'hostdb_pinyin') THEN
    CREATE COLLATION hostdb.hostdb_pinyin (provider = icu,
      locale = 'zh-u-co-pinyin-ks-level2-kr-digit-latn', deterministic = false);
  END IF;
END $$;

CREATE TABLE IF NOT EXISTS hostdb.objects (name text PRIMARY KEY, version int NOT NULL);

-- datediff counts the boundaries crossed from a to b (23:00 to 01:00 the next day is 1 day).
CREATE OR REPLACE FUNCTION hostdb.datediff(unit text, a timestamp, b timestamp) RETURNS integer
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE u text := lower(unit);
BEGIN
  IF a IS NULL OR b IS NULL THEN RETURN NULL; END IF;
  IF u IN ('year', 'yy', 'yyyy') THEN
    RETURN extract(year FROM b)::int - extract(year FROM a)::int;
  ELSIF u IN ('quarter', 'qq', 'q') THEN
    RETURN (extract(year FROM b)::int * 4 + extract(quarter FROM b)::int)
         - (extract(year FROM a)::int * 4 + extract(quarter FROM a)::int);
  ELSIF u IN ('month', 'mm', 'm') THEN
    RETURN (extract(year FROM b)::int * 12 + extract(month FROM b)::int)
         - (extract(year FROM a)::int * 12 + extract(month FROM a)::int);
  ELSIF u IN ('week', 'wk', 'ww') THEN
    RETURN ((b::date - extract(dow FROM b)::int) - (a::date - extract(dow FROM a)::int)) / 7;
  ELSIF u IN ('day', 'dd', 'd', 'y', 'w', 'dy', 'dayofyear', 'weekday', 'dw') THEN
    RETURN b::date - a::date;
  ELSIF u IN ('hour', 'hh', 'h') THEN
    RETURN (extract(epoch FROM date_trunc('hour', b)) - extract(epoch FROM date_trunc('hour', a)))::bigint / 3600;
  ELSIF u IN ('minute', 'mi', 'n') THEN
    RETURN (extract(epoch FROM date_trunc('minute', b)) - extract(epoch FROM date_trunc('minute', a)))::bigint / 60;
  ELSIF u IN ('second', 'ss', 's') THEN
    RETURN (extract(epoch FROM date_trunc('second', b)) - extract(epoch FROM date_trunc('second', a)))::bigint;
  END IF;
  RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = format('''%s'' is not a recognized datediff option.', unit);
END $f$;

CREATE OR REPLACE FUNCTION hostdb.dateadd(unit text, n numeric, d timestamp) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE u text := lower(unit); k int := trunc(n);
BEGIN
  IF d IS NULL OR n IS NULL THEN RETURN NULL; END IF;
  IF u IN ('year', 'yy', 'yyyy') THEN RETURN d + make_interval(years => k);
  ELSIF u IN ('quarter', 'qq', 'q') THEN RETURN d + make_interval(months => 3 * k);
  ELSIF u IN ('month', 'mm', 'm') THEN RETURN d + make_interval(months => k);
  ELSIF u IN ('week', 'wk', 'ww') THEN RETURN d + make_interval(weeks => k);
  ELSIF u IN ('day', 'dd', 'd', 'y', 'w', 'dy', 'dw', 'weekday', 'dayofyear') THEN RETURN d + make_interval(days => k);
  ELSIF u IN ('hour', 'hh', 'h') THEN RETURN d + make_interval(hours => k);
  ELSIF u IN ('minute', 'mi', 'n') THEN RETURN d + make_interval(mins => k);
  ELSIF u IN ('second', 'ss', 's') THEN RETURN d + make_interval(secs => k);
  END IF;
  RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = format('''%s'' is not a recognized dateadd option.', unit);
END $f$;

CREATE OR REPLACE FUNCTION hostdb.datepart(unit text, d timestamp) RETURNS integer
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE u text := lower(unit);
BEGIN
  IF d IS NULL THEN RETURN NULL; END IF;
  IF u IN ('year', 'yy', 'yyyy') THEN RETURN extract(year FROM d);
  ELSIF u IN ('quarter', 'qq', 'q') THEN RETURN extract(quarter FROM d);
  ELSIF u IN ('month', 'mm', 'm') THEN RETURN extract(month FROM d);
  ELSIF u IN ('dayofyear', 'dy', 'y') THEN RETURN extract(doy FROM d);
  ELSIF u IN ('day', 'dd', 'd') THEN RETURN extract(day FROM d);
  ELSIF u IN ('weekday', 'dw', 'w') THEN RETURN extract(dow FROM d) + 1;
  ELSIF u IN ('week', 'wk', 'ww') THEN
    RETURN ((d::date - extract(dow FROM d)::int) - (date_trunc('year', d)::date - extract(dow FROM date_trunc('year', d))::int)) / 7 + 1;
  ELSIF u IN ('hour', 'hh', 'h') THEN RETURN extract(hour FROM d);
  ELSIF u IN ('minute', 'mi', 'n') THEN RETURN extract(minute FROM d);
  ELSIF u IN ('second', 'ss', 's') THEN RETURN floor(extract(second FROM d));
  END IF;
  RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = format('''%s'' is not a recognized datepart option.', unit);
END $f$;

CREATE OR REPLACE FUNCTION hostdb.year(d timestamp) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $f$ SELECT extract(year FROM d)::int $f$;
CREATE OR REPLACE FUNCTION hostdb.month(d timestamp) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $f$ SELECT extract(month FROM d)::int $f$;
CREATE OR REPLACE FUNCTION hostdb.day(d timestamp) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $f$ SELECT extract(day FROM d)::int $f$;

-- local time of the workstation's zone (the connection sets it), to the second
CREATE OR REPLACE FUNCTION hostdb.getdate() RETURNS timestamp(0) LANGUAGE sql VOLATILE
  AS $f$ SELECT clock_timestamp()::timestamp(0) $f$;
CREATE OR REPLACE FUNCTION hostdb.local_now() RETURNS timestamp(0) LANGUAGE sql VOLATILE
  AS $f$ SELECT clock_timestamp()::timestamp(0) $f$;
CREATE OR REPLACE FUNCTION hostdb.local_date() RETURNS timestamp(0) LANGUAGE sql VOLATILE
  AS $f$ SELECT date_trunc('day', clock_timestamp()::timestamp)::timestamp(0) $f$;

-- len: characters without the trailing blanks
CREATE OR REPLACE FUNCTION hostdb.len(s text) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $f$ SELECT length(rtrim(s, ' ')) $f$;
CREATE OR REPLACE FUNCTION hostdb.len(s numeric) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $f$ SELECT length(s::text) $f$;

-- charindex: 1-based, 0 when absent, case-insensitive like the default collation
CREATE OR REPLACE FUNCTION hostdb.charindex(f text, s text, start integer DEFAULT 1) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN f IS NULL OR s IS NULL THEN NULL
              WHEN position(lower(f) IN lower(substr(s, greatest(start, 1)))) = 0 THEN 0
              ELSE position(lower(f) IN lower(substr(s, greatest(start, 1)))) + greatest(start, 1) - 1 END
$f$;

CREATE OR REPLACE FUNCTION hostdb.nz(v text, d text DEFAULT '') RETURNS text LANGUAGE sql IMMUTABLE
  AS $f$ SELECT coalesce(v, d) $f$;
CREATE OR REPLACE FUNCTION hostdb.nz(v numeric, d numeric DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE
  AS $f$ SELECT coalesce(v, d) $f$;

-- convert(varchar(n), v, style): the text forms of the styles 120, 23, 112, 111, 108
CREATE OR REPLACE FUNCTION hostdb.convert_text(v timestamp, n integer, style integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN n > 0 THEN left(x, n) ELSE x END FROM (SELECT CASE style
    WHEN 120 THEN to_char(v, 'YYYY-MM-DD HH24:MI:SS')
    WHEN 20 THEN to_char(v, 'YYYY-MM-DD HH24:MI:SS')
    WHEN 121 THEN to_char(v, 'YYYY-MM-DD HH24:MI:SS.MS')
    WHEN 23 THEN to_char(v, 'YYYY-MM-DD')
    WHEN 112 THEN to_char(v, 'YYYYMMDD')
    WHEN 111 THEN to_char(v, 'YYYY/MM/DD')
    WHEN 108 THEN to_char(v, 'HH24:MI:SS')
    ELSE to_char(v, 'YYYY-MM-DD HH24:MI:SS') END AS x) s
$f$;
CREATE OR REPLACE FUNCTION hostdb.convert_text(v text, n integer, style integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN n > 0 THEN left(v, n) ELSE v END $f$;
CREATE OR REPLACE FUNCTION hostdb.convert_text(v numeric, n integer, style integer) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN n > 0 THEN left(x, n) ELSE x END
  FROM (SELECT CASE WHEN v = trunc(v) THEN trunc(v)::text ELSE rtrim(v::text, '0') END AS x) s
$f$;

CREATE OR REPLACE FUNCTION hostdb.to_bit(v numeric) RETURNS smallint LANGUAGE sql IMMUTABLE
  AS $f$ SELECT CASE WHEN v IS NULL THEN NULL WHEN v <> 0 THEN 1 ELSE 0 END::smallint $f$;
CREATE OR REPLACE FUNCTION hostdb.to_bit(v text) RETURNS smallint LANGUAGE sql IMMUTABLE
  AS $f$ SELECT CASE WHEN v IS NULL THEN NULL
    WHEN lower(trim(v)) = 'true' THEN 1 WHEN lower(trim(v)) IN ('false', '') THEN 0
    WHEN v::numeric <> 0 THEN 1 ELSE 0 END::smallint $f$;

-- truncate table: the identity numbers again from 1
CREATE OR REPLACE FUNCTION hostdb.restart_identity(t text) RETURNS void LANGUAGE plpgsql AS $f$
DECLARE c record;
BEGIN
  FOR c IN SELECT a.attname FROM pg_attribute a
           WHERE a.attrelid = t::regclass AND a.attidentity <> '' AND NOT a.attisdropped LOOP
    EXECUTE format('ALTER TABLE %s ALTER COLUMN %I RESTART WITH 1', t, c.attname);
  END LOOP;
END $f$;

INSERT INTO hostdb.objects (name, version) VALUES ('compat', %1)
  ON CONFLICT (name) DO UPDATE SET version = excluded.version;
)SQL")
        .arg(compatVersion());
}

} // namespace hostdb::pg
