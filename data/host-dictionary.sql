-- Field dictionary of the host tables and the module registry. T-SQL forms, GO between
-- statements.

insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (1,1,'f_rfyr','人员基本信息','ry_no','人员编号','字符型',8,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (2,2,'f_rfyr','人员基本信息','ry_name','姓名','字符型',8,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (3,3,'f_rfyr','人员基本信息','ry_sex','性别','字符型',4,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (4,4,'f_rfyr','人员基本信息','dept_name','部门','字符型',10,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (5,5,'f_rfyr','人员基本信息','dept_bjzu','班组','字符型',10,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (6,6,'f_rfyr','人员基本信息','viwu','职务','字符型',8,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (8,8,'f_rfyr','人员基本信息','ry_date','入职日期','日期时间型',10,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (9,9,'f_rfyr','人员基本信息','ry_tel','电话','字符型',12,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (10,10,'f_rfyr','人员基本信息','UnUsed','停用','逻辑型',4,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (11,11,'f_rfyr','人员基本信息','ry_memo','备注','字符型',20,'显示','TMyDBEdit','人员管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (0,0,'F_jijm','计件工资','jj_id','记录号','整数型',4,'隐藏','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (1,1,'F_jijm','计件工资','dj_no','单据号','字符型',10,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (2,2,'F_jijm','计件工资','riqi','日期','日期时间型',10,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (3,3,'F_jijm','计件工资','ry_no','人员编号','字符型',8,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (4,4,'F_jijm','计件工资','ry_name','姓名','字符型',8,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (5,5,'F_jijm','计件工资','dept_name','部门','字符型',10,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (6,6,'F_jijm','计件工资','dept_bjzu','班组','字符型',10,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (7,7,'F_jijm','计件工资','ip_no','产品编号','字符型',8,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (8,8,'F_jijm','计件工资','ip_name','产品名称','字符型',12,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (9,9,'F_jijm','计件工资','ip_gvge','规格','字符型',8,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (10,10,'F_jijm','计件工资','gsxu_no','工序号','字符型',6,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (11,11,'F_jijm','计件工资','ip_gsxu','工序名称','字符型',10,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (12,12,'F_jijm','计件工资','ip_djjw','单价','货币型',8,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (13,13,'F_jijm','计件工资','ip_uuld','数量','货币型',8,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (14,14,'F_jijm','计件工资','jjje','金额','货币型',10,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (15,15,'F_jijm','计件工资','zhidan','制单人','字符型',8,'不激活','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (16,16,'F_jijm','计件工资','State_id','状态','整数型',4,'隐藏','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (17,17,'F_jijm','计件工资','locked','审核人','字符型',8,'不激活','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (18,18,'F_jijm','计件工资','Pat_id','批次号','整数型',4,'隐藏','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (19,19,'F_jijm','计件工资','jj_memo','备注','字符型',20,'显示','TMyDBEdit','工资管理',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (0,0,'f_ijpn','产品信息','ip_id','产品ID','整数型',4,'隐藏','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (1,1,'f_ijpn','产品信息','ip_no','产品编号','字符型',8,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (2,2,'f_ijpn','产品信息','ip_name','产品名称','字符型',12,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (3,3,'f_ijpn','产品信息','ip_gvge','规格','字符型',8,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (4,4,'f_ijpn','产品信息','ip_hsdw','单位','字符型',4,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (1,1,'f_bvgx','通用工序','gsxu_no','工序号','字符型',6,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (2,2,'f_bvgx','通用工序','ip_gsxu','工序名称','字符型',10,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (3,3,'f_bvgx','通用工序','ip_djjw','单价','货币型',8,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (4,4,'f_bvgx','通用工序','ip_hsdw','单位','字符型',4,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (0,0,'f_ipgx','产品工序','ip_id','产品ID','整数型',4,'隐藏','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (1,1,'f_ipgx','产品工序','gsxu_no','工序号','字符型',6,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (2,2,'f_ipgx','产品工序','ip_gsxu','工序名称','字符型',10,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (3,3,'f_ipgx','产品工序','ip_djjw','单价','货币型',8,'显示','TMyDBEdit','基础资料',0)
GO
insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,field_caption,field_type,field_width,field_visible,field_kind,mod_parent,field_attribute) values (4,4,'f_ipgx','产品工序','ip_hsdw','单位','字符型',4,'显示','TMyDBEdit','基础资料',0)
GO
update f_system set field_default = '当前日期' where table_name='F_jijm' and field_name='riqi'
GO
insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show,FRowCount) values ('人员基本信息','f_rfyr','人员管理','是',0)
GO
insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show,FRowCount) values ('计件工资','f_jijm','工资管理','是',0)
GO
insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show,FRowCount) values ('产品信息','f_ijpn','基础资料','是',0)
GO
insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show,FRowCount) values ('通用工序','f_bvgx','基础资料','是',0)
GO
insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show,FRowCount) values ('产品工序','f_ipgx','基础资料','是',0)
GO
