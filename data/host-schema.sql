-- Host database of payroll-host: the host's own tables and the tables its modules work on.
-- T-SQL forms; the connection translates them for the engine it runs on. Statements are
-- separated by lines holding only GO. Lines starting with -- are comments.

-- Personnel (人员基本信息). ry_xishu is not here: the piece-work module adds it.
create table f_rfyr (
  ry_no varchar(20) not null,
  ry_name nvarchar(20),
  ry_sex nvarchar(4),
  dept_name nvarchar(30),
  dept_bjzu nvarchar(30),
  viwu nvarchar(20),
  ry_date datetime,
  ry_tel varchar(30),
  UnUsed bit,
  ry_memo nvarchar(100)
)
GO
-- Piece-work wage records (计件工资). GP_ID and jj_type are added by the piece-work module.
create table f_jijm (
  jj_id int IDENTITY(1,1),
  dj_no varchar(20),
  riqi datetime,
  ry_no varchar(20),
  ry_name nvarchar(20),
  dept_name nvarchar(30),
  dept_bjzu nvarchar(30),
  ip_no varchar(20),
  ip_name nvarchar(40),
  ip_gvge nvarchar(40),
  gsxu_no varchar(20),
  ip_gsxu nvarchar(40),
  ip_djjw money,
  ip_uuld money,
  jjje money,
  zhidan nvarchar(20),
  State_id int,
  locked nvarchar(20),
  Pat_id int,
  jj_memo nvarchar(100)
)
GO
-- Departments and their teams.
create table f_dept (
  dept_no varchar(20),
  dept_name nvarchar(30)
)
GO
create table dept_bjzu (
  dept_name nvarchar(30),
  dept_bjzu nvarchar(30)
)
GO
-- Products, general processes and product processes.
create table f_ijpn (
  ip_id int IDENTITY(1,1),
  ip_no varchar(20),
  ip_name nvarchar(40),
  ip_gvge nvarchar(40),
  ip_hsdw nvarchar(10)
)
GO
create table f_bvgx (
  gsxu_no varchar(20),
  ip_gsxu nvarchar(40),
  ip_djjw money,
  ip_hsdw nvarchar(10)
)
GO
create table f_ipgx (
  gx_id int IDENTITY(1,1),
  ip_id int,
  gsxu_no varchar(20),
  ip_gsxu nvarchar(40),
  ip_djjw money,
  ip_hsdw nvarchar(10)
)
GO
-- Keys and configuration parameters of the modules. ParaStr is added by the modules that
-- need it.
create table tempconfig (
  key_name nvarchar(100),
  key_index int,
  gridwidth ntext
)
GO
-- Users. Passwords are kept as salted PBKDF2 hashes only.
create table userinfo (
  user_no nvarchar(20),
  user_name nvarchar(20) not null,
  user_dept nvarchar(30),
  user_memo nvarchar(50),
  pw_salt varchar(64),
  pw_hash varchar(128),
  pw_iter int
)
GO
-- User rights: 拓展 (modules), 字段 (fields by caption), operations by table, module rights.
create table usermod (
  user_name nvarchar(20),
  mod_table nvarchar(50),
  mod_type nvarchar(20),
  mod_func nvarchar(50),
  mod_script ntext
)
GO
-- Field dictionary.
create table f_system (
  field_index int,
  Grid_index int,
  table_name nvarchar(50),
  table_caption nvarchar(50),
  field_name nvarchar(50),
  field_caption nvarchar(50),
  field_type nvarchar(20),
  field_width int,
  field_visible nvarchar(10),
  field_kind nvarchar(30),
  mod_parent nvarchar(30),
  field_attribute int,
  field_mark nvarchar(50),
  field_default nvarchar(50),
  field_unique nvarchar(20)
)
GO
-- Module registry. mod_show holds the text 是 (shown) as the modules write it.
create table f_moduinfo (
  mod_name nvarchar(50),
  mod_table nvarchar(50),
  mod_parent nvarchar(30),
  mod_show nvarchar(10),
  FRowCount int
)
GO
-- Stored scripts and reports. Script_Exp is added by the modules that need it. MultiTable is
-- the check box of an independent procedure ('True'/'False', read back as 1/0).
create table f_sqlcase (
  sc_id int IDENTITY(1,1),
  script_type nvarchar(20),
  script_name nvarchar(50),
  script_table nvarchar(50),
  table_caption nvarchar(50),
  Script_index int,
  Script_Active int,
  index_name nvarchar(50),
  MultiTable bit,
  Script ntext,
  notes nvarchar(200),
  report ntext
)
GO
-- Current wage period (YYYYMM).
create table gz_stat (
  gz_ym varchar(6),
  gz_state int
)
GO
-- Operation log.
create table f_oplog (
  log_id int IDENTITY(1,1),
  log_time datetime,
  user_name nvarchar(20),
  table_name nvarchar(50),
  log_text nvarchar(200)
)
GO
-- Value limits the host checks when a record is saved (empty bound: no bound).
create table f_datalimit (
  table_name nvarchar(50),
  field_name nvarchar(50),
  min_value float,
  max_value float
)
GO
-- Automatic codes reserved by the workstations (so that two never draw the same code).
create table f_autocode (
  table_name nvarchar(50) not null,
  field_name nvarchar(50) not null,
  code nvarchar(50) not null,
  made_at datetime,
  primary key (table_name, field_name, code)
)
GO
-- Indexes of the host's lookups: workers by number, the dictionary by table and field, user
-- rights by user, keys and parameters by name, products by code, processes by number.
-- f_jijm.GP_ID is not here: the piece-work module adds that column (and its index).
create index ix_f_rfyr_ry_no on f_rfyr (ry_no)
GO
create index ix_f_system_field on f_system (table_name, field_name)
GO
create index ix_usermod_user on usermod (user_name)
GO
create index ix_tempconfig_key on tempconfig (key_name)
GO
create index ix_f_ijpn_ip_no on f_ijpn (ip_no)
GO
create index ix_f_ipgx_gsxu on f_ipgx (gsxu_no, ip_id)
GO
create index ix_f_bvgx_gsxu on f_bvgx (gsxu_no)
GO
