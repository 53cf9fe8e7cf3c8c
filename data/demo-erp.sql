-- Demo T+ ERP: the account database of the demo account (master data). The vouchers of the
-- last two weeks are made by the demo factory in code; the account registry lives in UFTSystem.
-- T-SQL forms, GO between statements.
create table AA_BusiType (id int, code varchar(20), Name nvarchar(50))
GO
insert into AA_BusiType (id,code,Name) values (1,'01',N'采购入库')
GO
insert into AA_BusiType (id,code,Name) values (3,'03',N'产成品入库')
GO
create table AA_Department (id int, code varchar(20), name nvarchar(50))
GO
insert into AA_Department (id,code,name) values (1,'01',N'裁剪车间')
GO
insert into AA_Department (id,code,name) values (2,'02',N'缝制车间')
GO
insert into AA_Department (id,code,name) values (3,'03',N'包装车间')
GO
create table AA_Warehouse (id int, code varchar(20), name nvarchar(50))
GO
insert into AA_Warehouse (id,code,name) values (1,'01',N'成品库')
GO
insert into AA_Warehouse (id,code,name) values (2,'02',N'半成品库')
GO
insert into AA_Warehouse (id,code,name) values (3,'03',N'外协库')
GO
create table AA_Unit (id int, code varchar(20), name nvarchar(20))
GO
insert into AA_Unit (id,code,name) values (1,'01',N'件')
GO
insert into AA_Unit (id,code,name) values (2,'02',N'条')
GO
create table AA_InventoryClass (id int, code varchar(20), name nvarchar(50))
GO
insert into AA_InventoryClass (id,code,name) values (1,'01',N'服装')
GO
create table AA_Inventory (id int, code varchar(20), name nvarchar(50), specification nvarchar(50),
  idInventoryClass int, productInfo int)
GO
insert into AA_Inventory (id,code,name,specification,idInventoryClass,productInfo) values (1,'CP001',N'男式衬衫',N'L码',1,null)
GO
insert into AA_Inventory (id,code,name,specification,idInventoryClass,productInfo) values (2,'CP002',N'女式衬衫',N'M码',1,null)
GO
insert into AA_Inventory (id,code,name,specification,idInventoryClass,productInfo) values (3,'CP003',N'休闲裤',N'XL码',1,null)
GO
insert into AA_Inventory (id,code,name,specification,idInventoryClass,productInfo) values (4,'CP007',N'防寒马甲',N'通码',1,null)
GO
create table AA_Project (id int, code varchar(20), name nvarchar(50), idclass int)
GO
create table AA_ProjectClass (id int, code varchar(20), name nvarchar(50))
GO
create table AA_RDStyle (id int, code varchar(20), name nvarchar(50))
GO
insert into AA_RDStyle (id,code,name) values (1,'01',N'生产入库')
GO
create table AA_Person (id int, code varchar(20), name nvarchar(50))
GO
insert into AA_Person (id,code,name) values (1,'01',N'仓管员')
GO
create table eap_EnumItem (ID int, Code varchar(20), Name nvarchar(50), idEnum nvarchar(20))
GO
create table SM_VoucherType (id int, code varchar(20), name nvarchar(50))
GO
create table ST_RDRecord (id int, Code varchar(30), VoucherDate datetime, iddepartment int,
  idBusiType int, idRDStyle int, idClerk int, pubuserdefnvc2 nvarchar(100))
GO
create table ST_RDRecord_b (ID int, idRDRecordDTO int, idwarehouse int, idProject int,
  idinventory int, idunit int, idSourceVoucherType int, quantity numeric(28,4),
  priuserdefnvc1 nvarchar(50))
GO
