-- Demo data of a new server folder: departments, teams, products, processes and the
-- rights of the demo users. Workers, users (password hashes), skill coefficients, grades
-- and the wage period are made by the demo factory in code. T-SQL forms, GO between
-- statements.

insert into f_dept (dept_no,dept_name) values ('01',N'裁剪车间')
GO
insert into dept_bjzu (dept_name,dept_bjzu) values (N'裁剪车间',N'裁剪一组')
GO
insert into dept_bjzu (dept_name,dept_bjzu) values (N'裁剪车间',N'裁剪二组')
GO
insert into f_dept (dept_no,dept_name) values ('02',N'缝制车间')
GO
insert into dept_bjzu (dept_name,dept_bjzu) values (N'缝制车间',N'缝制一组')
GO
insert into dept_bjzu (dept_name,dept_bjzu) values (N'缝制车间',N'缝制二组')
GO
insert into dept_bjzu (dept_name,dept_bjzu) values (N'缝制车间',N'缝制三组')
GO
insert into f_dept (dept_no,dept_name) values ('03',N'包装车间')
GO
insert into dept_bjzu (dept_name,dept_bjzu) values (N'包装车间',N'包装组')
GO
insert into f_dept (dept_no,dept_name) values ('04',N'质检部')
GO
insert into dept_bjzu (dept_name,dept_bjzu) values (N'质检部',N'质检组')
GO
insert into f_ijpn (ip_no,ip_name,ip_gvge,ip_hsdw) values ('CP001',N'男式衬衫',N'L码',N'件')
GO
insert into f_ijpn (ip_no,ip_name,ip_gvge,ip_hsdw) values ('CP002',N'女式衬衫',N'M码',N'件')
GO
insert into f_ijpn (ip_no,ip_name,ip_gvge,ip_hsdw) values ('CP003',N'休闲裤',N'XL码',N'条')
GO
insert into f_ijpn (ip_no,ip_name,ip_gvge,ip_hsdw) values ('CP004',N'工装外套',N'通码',N'件')
GO
insert into f_ijpn (ip_no,ip_name,ip_gvge,ip_hsdw) values ('CP005',N'童装T恤',N'120cm',N'件')
GO
insert into f_ijpn (ip_no,ip_name,ip_gvge,ip_hsdw) values ('CP006',N'针织背心',N'S码',N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('001',N'裁剪',0.35,N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('002',N'锁边',0.2,N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('003',N'缝合',1.2,N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('004',N'上领',0.8,N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('005',N'钉扣',0.15,N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('006',N'整烫',0.3,N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('007',N'质检',0.1,N'件')
GO
insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values ('008',N'包装',0.12,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'001',N'裁剪',0.385,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'002',N'锁边',0.22,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'003',N'缝合',1.32,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'004',N'上领',0.88,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'005',N'钉扣',0.165,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'006',N'整烫',0.33,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'007',N'质检',0.11,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (1,'008',N'包装',0.132,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'001',N'裁剪',0.385,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'002',N'锁边',0.22,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'003',N'缝合',1.32,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'004',N'上领',0.88,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'005',N'钉扣',0.165,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'006',N'整烫',0.33,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'007',N'质检',0.11,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (2,'008',N'包装',0.132,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (3,'001',N'裁剪',0.35,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (3,'002',N'锁边',0.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (3,'003',N'缝合',1.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (3,'005',N'钉扣',0.15,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (3,'006',N'整烫',0.3,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (3,'007',N'质检',0.1,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (3,'008',N'包装',0.12,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'001',N'裁剪',0.35,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'002',N'锁边',0.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'003',N'缝合',1.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'004',N'上领',0.8,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'005',N'钉扣',0.15,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'006',N'整烫',0.3,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'007',N'质检',0.1,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (4,'008',N'包装',0.12,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'001',N'裁剪',0.35,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'002',N'锁边',0.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'003',N'缝合',1.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'004',N'上领',0.8,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'005',N'钉扣',0.15,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'006',N'整烫',0.3,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'007',N'质检',0.1,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (5,'008',N'包装',0.12,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (6,'001',N'裁剪',0.35,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (6,'002',N'锁边',0.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (6,'003',N'缝合',1.2,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (6,'005',N'钉扣',0.15,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (6,'006',N'整烫',0.3,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (6,'007',N'质检',0.1,N'件')
GO
insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw,ip_hsdw) values (6,'008',N'包装',0.12,N'件')
GO
-- Value limits of the piece-work records.
insert into f_datalimit (table_name,field_name,min_value,max_value) values ('f_jijm','ip_djjw',0,1000)
GO
insert into f_datalimit (table_name,field_name,min_value,max_value) values ('f_jijm','ip_uuld',0,1000000)
GO
