<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AboutDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>TAMO</source>
        <translation>TAMO</translation>
    </message>
    <message>
        <source>version</source>
        <translation>version</translation>
    </message>
    <message>
        <source>CheckforUpdates</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>版权所有 © 2023 Brevoni 保留所有权利。</source>
        <translation>Copyright © 2023 Brevoni. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>AlarmTable</name>
    <message>
        <source>端口down</source>
        <translation>Port down</translation>
    </message>
    <message>
        <source>端口up</source>
        <translation>Port up</translation>
    </message>
    <message>
        <source>端口环路阻塞</source>
        <translation>Port loop blocked</translation>
    </message>
    <message>
        <source>端口环路阻塞恢复</source>
        <translation>Port loop block released</translation>
    </message>
    <message>
        <source>未知类型</source>
        <translation>Unknown type</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>严重</source>
        <translation>Serious</translation>
    </message>
    <message>
        <source>致命</source>
        <translation>Fatal</translation>
    </message>
    <message>
        <source>未知级别</source>
        <translation>Unknown level</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>  版本: </source>
        <translation>  Version: </translation>
    </message>
    <message>
        <source>版权所有 © 2024 Brevoni 保留所有权利。</source>
        <translation>Copyright © 2024 Brevoni. All rights reserved.</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>  network error</source>
        <translation>  network error</translation>
    </message>
    <message>
        <source>  发现新版本:</source>
        <translation>  New version found: </translation>
    </message>
    <message>
        <source>  无可用更新</source>
        <translation>  No update available</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>未检测到新版本!</source>
        <translation>No new version detected!</translation>
    </message>
    <message>
        <source>  检查更新失败</source>
        <translation>  Update check failed</translation>
    </message>
    <message>
        <source>检查更新失败，无法确认是否有新版本!</source>
        <translation>The update check failed; whether a newer version exists is not known!</translation>
    </message>
    <message>
        <source>  正在检查更新…</source>
        <translation>  Checking for updates…</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>此安装由管理员更新。</source>
        <translation>An administrator installs updates of this installation.</translation>
    </message>
</context>
<context>
    <name>CAlarmDock</name>
    <message>
        <source>  序号</source>
        <translation>  No.</translation>
    </message>
    <message>
        <source> 事件源</source>
        <translation> Source</translation>
    </message>
    <message>
        <source> 事件类型</source>
        <translation> Event Type</translation>
    </message>
    <message>
        <source> 事件级别</source>
        <translation> Level</translation>
    </message>
    <message>
        <source> 事件时间</source>
        <translation> Time</translation>
    </message>
    <message>
        <source> 描述</source>
        <translation> Description</translation>
    </message>
</context>
<context>
    <name>CAlarmPage</name>
    <message>
        <source> 序号</source>
        <translation> No.</translation>
    </message>
    <message>
        <source> 事件源</source>
        <translation> Source</translation>
    </message>
    <message>
        <source> 事件类型</source>
        <translation> Event Type</translation>
    </message>
    <message>
        <source> 事件级别</source>
        <translation> Level</translation>
    </message>
    <message>
        <source> 事件时间</source>
        <translation> Time</translation>
    </message>
    <message>
        <source> 描述</source>
        <translation> Description</translation>
    </message>
    <message>
        <source>全部删除</source>
        <translation>Delete All</translation>
    </message>
    <message>
        <source>请输入</source>
        <translation>Please enter</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>当前没有可删除的告警!</source>
        <translation>There are no alarms to delete!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>告警清空后将不可恢复，确定清空告警吗？</source>
        <translation>Cleared alarms cannot be restored. Clear all alarms?</translation>
    </message>
</context>
<context>
    <name>CCarConfDlg</name>
    <message>
        <source>配置端口：</source>
        <translation>Configure port: </translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Batch Configuration</translation>
    </message>
    <message>
        <source>已选</source>
        <translation>Selected </translation>
    </message>
    <message>
        <source>入口开关</source>
        <translation>Ingress limit</translation>
    </message>
    <message>
        <source>入口速率:</source>
        <translation>Ingress rate:</translation>
    </message>
    <message>
        <source>出口开关</source>
        <translation>Egress limit</translation>
    </message>
    <message>
        <source>出口速率:</source>
        <translation>Egress rate:</translation>
    </message>
    <message>
        <source>不限制</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>入口速率不合法，请重新输入</source>
        <translation>The ingress rate is invalid; please enter it again</translation>
    </message>
    <message>
        <source>出口速率不合法，请重新输入</source>
        <translation>The egress rate is invalid; please enter it again</translation>
    </message>
    <message>
        <source>执行失败</source>
        <translation>Operation failed</translation>
    </message>
</context>
<context>
    <name>CCommonDlg</name>
    <message>
        <source>IP地址不能为空</source>
        <translation>The IP address cannot be empty</translation>
    </message>
    <message>
        <source>IP地址不合法</source>
        <translation>The IP address is invalid</translation>
    </message>
    <message>
        <source>子网掩码不能为空</source>
        <translation>The subnet mask cannot be empty</translation>
    </message>
    <message>
        <source>子网掩码不合法</source>
        <translation>The subnet mask is invalid</translation>
    </message>
    <message>
        <source>网关地址不能为空</source>
        <translation>The gateway address cannot be empty</translation>
    </message>
    <message>
        <source>网关地址不合法</source>
        <translation>The gateway address is invalid</translation>
    </message>
    <message>
        <source>网关地址与IP地址不在同一网段!</source>
        <translation>The gateway and the IP address are not in the same subnet!</translation>
    </message>
    <message>
        <source>网关地址不可设置为网段地址!</source>
        <translation>The gateway cannot be the network address!</translation>
    </message>
    <message>
        <source>网关地址不可设置为广播地址!</source>
        <translation>The gateway cannot be the broadcast address!</translation>
    </message>
    <message>
        <source>IP地址不可设置为网段地址!</source>
        <translation>The IP address cannot be the network address!</translation>
    </message>
    <message>
        <source>IP地址不可设置为广播地址!</source>
        <translation>The IP address cannot be the broadcast address!</translation>
    </message>
    <message>
        <source>用户名不能为空</source>
        <translation>The user name cannot be empty</translation>
    </message>
    <message>
        <source>密码不能为空</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>起始IP地址非法</source>
        <translation>The start IP address is invalid</translation>
    </message>
    <message>
        <source>子网掩码非法</source>
        <translation>The subnet mask is invalid</translation>
    </message>
    <message>
        <source>网关地址非法</source>
        <translation>The gateway address is invalid</translation>
    </message>
    <message>
        <source>起始IP地址不可为网段地址</source>
        <translation>The start IP address cannot be the network address</translation>
    </message>
    <message>
        <source>网关地址与起始IP地址不在同一网段!</source>
        <translation>The gateway and the start IP address are not in the same subnet!</translation>
    </message>
    <message>
        <source>步长不能为空</source>
        <translation>The step cannot be empty</translation>
    </message>
    <message>
        <source>IP地址不可为广播地址</source>
        <translation>The IP address cannot be the broadcast address</translation>
    </message>
    <message>
        <source>将要配置交换机的IP地址中包含广播地址，请修改步长或掩码!</source>
        <translation>The addresses to assign include the broadcast address; change the step or the mask!</translation>
    </message>
    <message>
        <source>步长过大，IP地址数量不足!</source>
        <translation>The step is too large: not enough IP addresses!</translation>
    </message>
    <message>
        <source>步长不能为0</source>
        <translation>The step cannot be 0</translation>
    </message>
    <message>
        <source>起始IP地址不可为网关地址</source>
        <translation>The start IP address cannot be the gateway address</translation>
    </message>
    <message>
        <source>将要配置交换机的IP地址中包含网关地址，请修改起始IP地址或步长!</source>
        <translation>The addresses to assign include the gateway address; change the start IP address or the step!</translation>
    </message>
    <message>
        <source>批量添加</source>
        <translation>Batch add</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>交换机名称:</source>
        <translation>Switch name:</translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>请输入</source>
        <translation>Please enter</translation>
    </message>
    <message>
        <source>交换机名称不能为空</source>
        <translation>The switch name must not be empty</translation>
    </message>
    <message>
        <source>交换机名称过长</source>
        <translation>The switch name is too long</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>设备已添加，请勿重复添加设备!</source>
        <translation>The device has already been added; do not add it again!</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>设备SN:</source>
        <translation>Device SN:</translation>
    </message>
    <message>
        <source>设备时间:</source>
        <translation>Device time:</translation>
    </message>
    <message>
        <source>动态因子:</source>
        <translation>Dynamic factor:</translation>
    </message>
    <message>
        <source>旧密码:</source>
        <translation>Old password:</translation>
    </message>
    <message>
        <source>新密码:</source>
        <translation>New password:</translation>
    </message>
    <message>
        <source>确认密码:</source>
        <translation>Confirm password:</translation>
    </message>
    <message>
        <source>请输入旧密码</source>
        <translation>Enter the old password</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Enter the new password</translation>
    </message>
    <message>
        <source>请输入确认密码</source>
        <translation>Enter the password again</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter the password</translation>
    </message>
    <message>
        <source>两次输入的密码不同，请重新输入</source>
        <translation>The two passwords differ; enter them again</translation>
    </message>
    <message>
        <source>修改设备密码失败!</source>
        <translation>Changing the device password failed!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>修改设备密码成功!</source>
        <translation>The device password was changed!</translation>
    </message>
    <message>
        <source>子网掩码:</source>
        <translation>Subnet mask:</translation>
    </message>
    <message>
        <source>网关地址:</source>
        <translation>Gateway:</translation>
    </message>
    <message>
        <source>修改设备IP地址失败!</source>
        <translation>Changing the device&apos;s IP address failed!</translation>
    </message>
    <message>
        <source>修改设备IP地址成功!</source>
        <translation>The device&apos;s IP address was changed!</translation>
    </message>
    <message>
        <source>批量修改</source>
        <translation>Batch change</translation>
    </message>
    <message>
        <source>起始IP地址:</source>
        <translation>Start IP address:</translation>
    </message>
    <message>
        <source>递增步长:</source>
        <translation>Step:</translation>
    </message>
    <message>
        <source>请输入步长</source>
        <translation>Enter the step</translation>
    </message>
    <message>
        <source>导入配置</source>
        <translation>Import Configuration</translation>
    </message>
    <message>
        <source>导出配置</source>
        <translation>Export Configuration</translation>
    </message>
    <message>
        <source>导入路径:</source>
        <translation>Import path:</translation>
    </message>
    <message>
        <source>导出路径:</source>
        <translation>Export path:</translation>
    </message>
    <message>
        <source>加密密码:</source>
        <translation>Encryption password:</translation>
    </message>
    <message>
        <source>*密码加密后，需要输入密码查看导出文件</source>
        <translation>*Once protected by a password, the exported file can only be opened with that password</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>Configuration File</translation>
    </message>
    <message>
        <source>zip file(*.zip);;All files(*.*)</source>
        <translation>zip file(*.zip);;All files(*.*)</translation>
    </message>
    <message>
        <source>导出客户端配置</source>
        <translation>Export Client Configuration</translation>
    </message>
    <message>
        <source>zip file(*.zip)</source>
        <translation>zip file(*.zip)</translation>
    </message>
    <message>
        <source>配置导入失败，请检查压缩文件格式及密码</source>
        <translation>Import failed. Please check the zip file and the password.</translation>
    </message>
    <message>
        <source>配置导入失败，未找到ini格式配置文件</source>
        <translation>Import failed: no configuration file of ini format found.</translation>
    </message>
    <message>
        <source>配置导入失败，文件打开失败，请导入zip格式文件</source>
        <translation>Import failed: the file cannot be opened. Please import a zip file.</translation>
    </message>
    <message>
        <source>配置导入失败，错误码[%1]</source>
        <translation>Import failed, error code [%1]</translation>
    </message>
    <message>
        <source>导入配置后，客户端将重启，确定导入配置吗？</source>
        <translation>The client restarts after the import. Import the configuration?</translation>
    </message>
    <message>
        <source>配置文件导入成功，点击确定重启客户端</source>
        <translation>The configuration file has been imported. Press OK to restart the client.</translation>
    </message>
    <message>
        <source>导出客户端配置成功!</source>
        <translation>The client configuration has been exported!</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>交换机名称</source>
        <translation>Switch name</translation>
    </message>
    <message>
        <source>开启DHCP</source>
        <translation>Enable DHCP</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>子网掩码</source>
        <translation>Subnet mask</translation>
    </message>
    <message>
        <source>网关地址</source>
        <translation>Gateway address</translation>
    </message>
    <message>
        <source>静态DNS</source>
        <translation>Static DNS</translation>
    </message>
    <message>
        <source>DNS地址</source>
        <translation>DNS address</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>设备列表中有相同IP的设备，请更换IP地址!</source>
        <translation>The device list already has a device with this IP address. Please change the IP address!</translation>
    </message>
    <message>
        <source>DNS地址不能为空</source>
        <translation>The DNS address cannot be empty</translation>
    </message>
    <message>
        <source>DNS地址不合法</source>
        <translation>The DNS address is invalid</translation>
    </message>
    <message>
        <source>密码不能为空!</source>
        <translation>The password cannot be empty!</translation>
    </message>
    <message>
        <source>开启DHCP后，设备IP可能会变更
已添加设备将离线，需重新添加设备，确定配置吗？</source>
        <translation>With DHCP the device&apos;s IP address may change.
The added device will go offline and must be added again. Apply the configuration?</translation>
    </message>
    <message>
        <source>网络信息编辑失败!</source>
        <translation>Editing the network settings failed!</translation>
    </message>
    <message>
        <source>%1 拒绝了用户名或密码，已按离线加入；请在该行登录。</source>
        <translation>%1 refused the user name or password; it is listed offline: log in from its row.</translation>
    </message>
    <message>
        <source>%1 没有应答，已按离线加入。</source>
        <translation>%1 did not answer; it was added as offline.</translation>
    </message>
    <message>
        <source>%1 的名称未能写入交换机。</source>
        <translation>The name could not be set on %1.</translation>
    </message>
    <message>
        <source>导出客户端配置失败：%1</source>
        <translation>Exporting the client configuration failed: %1</translation>
    </message>
    <message>
        <source>交换机现在的IP地址为 %1，子网掩码为 %2，与本次更改合并后的网络设置不合法（网关地址须与IP地址在同一网段）。未发送任何更改。</source>
        <translation>The switch is now at %1 with subnet mask %2: with this edit its network settings would not be valid (the gateway must be in the address&apos;s subnet). Nothing was sent.</translation>
    </message>
    <message>
        <source>%1（%2）已不在发现列表中（或地址已改变），未发送。请刷新后重试。</source>
        <translation>%1 (%2) is no longer in the found list (or its address changed); nothing was sent. Refresh and try again.</translation>
    </message>
    <message>
        <source>%1 现在通过DHCP获取地址（可能已在别处更改），未发送任何更改。对话框已显示交换机当前的设置。</source>
        <translation>%1 now takes its address by DHCP (it may have been changed elsewhere): nothing was sent. The dialog now shows the switch&apos;s current settings.</translation>
    </message>
    <message>
        <source>%1 现在未使用静态DNS（可能已在别处更改），未发送任何更改。对话框已显示交换机当前的设置。</source>
        <translation>%1 no longer uses a static DNS server (it may have been changed elsewhere): nothing was sent. The dialog now shows the switch&apos;s current settings.</translation>
    </message>
    <message>
        <source>%1 拒绝了用户名或密码。</source>
        <translation>%1 refused the user name or password.</translation>
    </message>
    <message>
        <source>通过DHCP获取地址</source>
        <translation>address by DHCP</translation>
    </message>
    <message>
        <source>IP地址 %1，子网掩码 %2，网关地址 %3</source>
        <translation>IP address %1, subnet mask %2, gateway %3</translation>
    </message>
    <message>
        <source>DNS地址 %1</source>
        <translation>DNS server %1</translation>
    </message>
    <message>
        <source>不使用静态DNS</source>
        <translation>no static DNS server</translation>
    </message>
    <message>
        <source>%1 的设置已在别处更改，未更改的项取自交换机当前的设置。已发送：%2，%3。</source>
        <translation>Settings of %1 were changed elsewhere; what the edit left unchanged was taken from the switch as it is now. Sent: %2, %3.</translation>
    </message>
    <message>
        <source>修改密码：%1（%2）</source>
        <translation>Password: %1 (%2)</translation>
    </message>
    <message>
        <source>修改网络信息：%1（%2）</source>
        <translation>Change network settings: %1 (%2)</translation>
    </message>
    <message>
        <source>另有%1台设备已不在发现列表中（或地址已改变），未发送。</source>
        <translation>Further devices no longer in the found list (or whose address changed), not named above; nothing was sent to them: %1.</translation>
    </message>
    <message>
        <source>%1 未添加。%2</source>
        <translation>%1 was not added. %2</translation>
    </message>
    <message>
        <source>%1 拒绝了登录，已按离线加入；请在该行登录。</source>
        <translation>%1 refused the login; it is listed offline: log in from its row.</translation>
    </message>
    <message>
        <source>以下设备已不在发现列表中（或地址已改变），未发送。请刷新后重试。</source>
        <translation>These devices are no longer in the found list (or their address changed); nothing was sent to them. Refresh and try again.</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>已发送：%1台</source>
        <translation>Sent to %1 devices.</translation>
    </message>
    <message>
        <source>%1：设备已添加，请勿重复添加设备!</source>
        <translation>%1: the device is already added.</translation>
    </message>
</context>
<context>
    <name>CConfigDlg</name>
    <message>
        <source>系统管理</source>
        <translation>System</translation>
    </message>
    <message>
        <source>交换机配置</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>系统配置:</source>
        <translation>Configuration: </translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>当前设备已离线，请检查网络连接</source>
        <translation>The device is offline. Check the network connection.</translation>
    </message>
    <message>
        <source>(GMT+8:00) 北京、香港特别行政区、新加坡</source>
        <translation>(GMT+8:00) Beijing, Hong Kong SAR, Singapore</translation>
    </message>
    <message>
        <source>请输入地址</source>
        <translation>Enter an address</translation>
    </message>
    <message>
        <source>NTP服务器地址非法</source>
        <translation>Invalid NTP server address</translation>
    </message>
    <message>
        <source>时间配置失败!</source>
        <translation>Setting the time failed!</translation>
    </message>
    <message>
        <source>时间配置成功!</source>
        <translation>Time set!</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>用户类型</source>
        <translation>User type</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>Administrator</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>用户管理</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>时间配置</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>请输入</source>
        <translation>Enter text</translation>
    </message>
    <message>
        <source>端口名称</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>供电</source>
        <translation>Power Supply</translation>
    </message>
    <message>
        <source>供电功率(mw)</source>
        <translation>Power (mW)</translation>
    </message>
    <message>
        <source>整机功率: </source>
        <translation>Total power: </translation>
    </message>
    <message>
        <source>执行失败</source>
        <translation>Operation failed</translation>
    </message>
    <message>
        <source>请选择端口</source>
        <translation>Please select ports</translation>
    </message>
    <message>
        <source>POE配置</source>
        <translation>PoE</translation>
    </message>
    <message>
        <source>源端口</source>
        <translation>Source ports</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>目的镜像端口</source>
        <translation>Destination port</translation>
    </message>
    <message>
        <source>删除镜像组</source>
        <translation>Delete mirror group</translation>
    </message>
    <message>
        <source>双向</source>
        <translation>Both</translation>
    </message>
    <message>
        <source>入方向</source>
        <translation>Ingress</translation>
    </message>
    <message>
        <source>出方向</source>
        <translation>Egress</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>无法添加镜像组，镜像组最大数量1个！</source>
        <translation>Cannot add a mirror group: at most 1 mirror group is allowed!</translation>
    </message>
    <message>
        <source>没有可删除的镜像组</source>
        <translation>There is no mirror group to delete</translation>
    </message>
    <message>
        <source>确定删除端口镜像组吗？</source>
        <translation>Delete the port mirror group?</translation>
    </message>
    <message>
        <source>删除端口镜像组失败</source>
        <translation>Deleting the port mirror group failed</translation>
    </message>
    <message>
        <source>删除端口镜像组成功</source>
        <translation>Port mirror group deleted</translation>
    </message>
    <message>
        <source>连接状态</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>速率</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>双工</source>
        <translation>Duplex</translation>
    </message>
    <message>
        <source>流控</source>
        <translation>Flow ctrl</translation>
    </message>
    <message>
        <source>启用状态</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>配置端口</source>
        <translation>Configure port</translation>
    </message>
    <message>
        <source>自协商</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>半双工</source>
        <translation>Half</translation>
    </message>
    <message>
        <source>全双工</source>
        <translation>Full</translation>
    </message>
    <message>
        <source>配置超时，连接可能已断开</source>
        <translation>Configuration timed out; the connection may be lost</translation>
    </message>
    <message>
        <source>关闭端口可能导致客户端与交换机连接失败！
确定关闭端口吗？</source>
        <translation>Shutting down the port may cut the connection between the client and the switch!
Shut down the port?</translation>
    </message>
    <message>
        <source>禁止关闭所有端口!</source>
        <translation>Shutting down all ports is not allowed!</translation>
    </message>
    <message>
        <source>配置已下发，连接可能已断开，本窗口将关闭</source>
        <translation>Configuration sent; the connection may be lost. This window will close</translation>
    </message>
    <message>
        <source>请选择要配置的端口!</source>
        <translation>Please select the ports to configure!</translation>
    </message>
    <message>
        <source>端口配置</source>
        <translation>Port Configuration</translation>
    </message>
    <message>
        <source>端口镜像</source>
        <translation>Port Mirroring</translation>
    </message>
    <message>
        <source>关闭端口一键隔离失败</source>
        <translation>Turning off port isolation failed</translation>
    </message>
    <message>
        <source>开启端口一键隔离失败</source>
        <translation>Turning on port isolation failed</translation>
    </message>
    <message>
        <source>关闭端口延长模式失败</source>
        <translation>Turning off extend mode failed</translation>
    </message>
    <message>
        <source>开启端口延长模式失败</source>
        <translation>Turning on extend mode failed</translation>
    </message>
    <message>
        <source>未配置</source>
        <translation>Not configured</translation>
    </message>
    <message>
        <source>VLAN 类型</source>
        <translation>VLAN Type</translation>
    </message>
    <message>
        <source>配置端口VLAN</source>
        <translation>Configure port VLAN</translation>
    </message>
    <message>
        <source>读取VLAN失败，请稍后重试</source>
        <translation>Could not read the VLANs; please try again later</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>删除VLAN</source>
        <translation>Delete VLAN</translation>
    </message>
    <message>
        <source>删除VLAN失败</source>
        <translation>Failed to delete the VLAN</translation>
    </message>
    <message>
        <source>请选择要删除的VLAN</source>
        <translation>Please select the VLANs to delete</translation>
    </message>
    <message>
        <source>确定删除选中的%1个VLAN吗？</source>
        <translation>Delete the %1 selected VLANs?</translation>
    </message>
    <message>
        <source>确定删除VLAN%1吗？</source>
        <translation>Delete VLAN %1?</translation>
    </message>
    <message>
        <source>VLAN配置</source>
        <translation>VLAN</translation>
    </message>
    <message>
        <source>端口VLAN</source>
        <translation>Port VLAN</translation>
    </message>
    <message>
        <source>配置导出失败，获取文件错误!</source>
        <translation>Configuration export failed: the switch did not provide the file!</translation>
    </message>
    <message>
        <source>保存交换机配置</source>
        <translation>Save switch configuration</translation>
    </message>
    <message>
        <source>配置导出错误，文件下载失败!</source>
        <translation>Configuration export failed: the file could not be downloaded!</translation>
    </message>
    <message>
        <source>配置导出失败，文件重命名失败!</source>
        <translation>Configuration export failed: the file could not be renamed!</translation>
    </message>
    <message>
        <source>配置导出成功!</source>
        <translation>Configuration exported!</translation>
    </message>
    <message>
        <source>日志导出失败!</source>
        <translation>Log export failed!</translation>
    </message>
    <message>
        <source>保存交换机日志</source>
        <translation>Save switch log</translation>
    </message>
    <message>
        <source>日志导出错误，下载失败!</source>
        <translation>Log export failed: the download failed!</translation>
    </message>
    <message>
        <source>日志导出错误，重命名失败!</source>
        <translation>Log export failed: the file could not be renamed!</translation>
    </message>
    <message>
        <source>日志导出成功!</source>
        <translation>Log exported!</translation>
    </message>
    <message>
        <source>请点击浏览本地文件</source>
        <translation>Click to browse for a local file</translation>
    </message>
    <message>
        <source>正在上传 %p%</source>
        <translation>Uploading %p%</translation>
    </message>
    <message>
        <source>选择升级文件</source>
        <translation>Choose the upgrade file</translation>
    </message>
    <message>
        <source>设备升级后将重启。
确定升级设备吗？</source>
        <translation>The device restarts after the upgrade.
Upgrade the device?</translation>
    </message>
    <message>
        <source>设备升级失败!</source>
        <translation>Device upgrade failed!</translation>
    </message>
    <message>
        <source>文件上传成功，设备正在升级，点击确定关闭页面!</source>
        <translation>File uploaded; the device is upgrading. Click OK to close this window!</translation>
    </message>
    <message>
        <source>确定将设备恢复出厂设置吗？</source>
        <translation>Restore the device to its factory settings?</translation>
    </message>
    <message>
        <source>交换机恢复出厂设置失败!</source>
        <translation>Restoring the switch&apos;s factory settings failed!</translation>
    </message>
    <message>
        <source>交换机恢复出厂设置成功!</source>
        <translation>The switch&apos;s factory settings were restored!</translation>
    </message>
    <message>
        <source>选择导入的配置文件</source>
        <translation>Choose the configuration file to import</translation>
    </message>
    <message>
        <source>配置导入失败!</source>
        <translation>Configuration import failed!</translation>
    </message>
    <message>
        <source>配置导入成功，设备将重启，系统配置界面将关闭!</source>
        <translation>Configuration imported. The device will restart and the configuration window will close!</translation>
    </message>
    <message>
        <source>确定重启设备吗？</source>
        <translation>Restart the device?</translation>
    </message>
    <message>
        <source>重启失败!</source>
        <translation>Restart failed!</translation>
    </message>
    <message>
        <source>重启成功!</source>
        <translation>Restarted!</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>MAC地址</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>SN</source>
        <translation>SN</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>连接端口</source>
        <translation>Connected port</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>解锁设备</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>请选择要解锁的IP地址!</source>
        <translation>Please select the IP addresses to unlock!</translation>
    </message>
    <message>
        <source>解锁成功!</source>
        <translation>Unlocked!</translation>
    </message>
    <message>
        <source>当前没有锁定的IP地址!</source>
        <translation>No IP address is locked!</translation>
    </message>
    <message>
        <source>确认要解锁所有IP地址吗？</source>
        <translation>Unlock all IP addresses?</translation>
    </message>
    <message>
        <source>解锁所有IP成功!</source>
        <translation>All IP addresses unlocked!</translation>
    </message>
    <message>
        <source>解锁失败!</source>
        <translation>Unlock failed!</translation>
    </message>
    <message>
        <source>设备维护</source>
        <translation>Maintenance</translation>
    </message>
    <message>
        <source>安全配置</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>邻居节点信息</source>
        <translation>Neighbours</translation>
    </message>
    <message>
        <source>监控节点信息</source>
        <translation>Linked cameras</translation>
    </message>
    <message>
        <source>发送速率(pps)</source>
        <translation>Tx rate (pps)</translation>
    </message>
    <message>
        <source>接收速率(pps)</source>
        <translation>Rx rate (pps)</translation>
    </message>
    <message>
        <source>发送速率(bps)</source>
        <translation>Tx rate (bps)</translation>
    </message>
    <message>
        <source>接收速率(bps)</source>
        <translation>Rx rate (bps)</translation>
    </message>
    <message>
        <source>发送丢包数</source>
        <translation>Tx dropped</translation>
    </message>
    <message>
        <source>接收丢包数</source>
        <translation>Rx dropped</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>确定清除动态mac地址吗？</source>
        <translation>Clear the dynamic MAC addresses?</translation>
    </message>
    <message>
        <source>清除动态mac地址失败</source>
        <translation>Failed to clear the dynamic MAC addresses</translation>
    </message>
    <message>
        <source>清除动态mac地址成功</source>
        <translation>Dynamic MAC addresses cleared</translation>
    </message>
    <message>
        <source>端口环路检测</source>
        <translation>Loopback detection</translation>
    </message>
    <message>
        <source>流量统计</source>
        <translation>Port statistics</translation>
    </message>
    <message>
        <source>端口防环路配置</source>
        <translation>Loopback detection</translation>
    </message>
    <message>
        <source>不限制</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <source>入口速率(Mbps)</source>
        <translation>Ingress rate (Mbps)</translation>
    </message>
    <message>
        <source>出口速率(Mbps)</source>
        <translation>Egress rate (Mbps)</translation>
    </message>
    <message>
        <source>配置端口限速</source>
        <translation>Configure port rate limits</translation>
    </message>
    <message>
        <source>请选择要配置的端口</source>
        <translation>Please select the ports to configure</translation>
    </message>
    <message>
        <source>广播速率</source>
        <translation>Broadcast</translation>
    </message>
    <message>
        <source>未知单播速率</source>
        <translation>Unknown unicast</translation>
    </message>
    <message>
        <source>未知组播速率</source>
        <translation>Unknown multicast</translation>
    </message>
    <message>
        <source>速率(%)</source>
        <translation>Rate (%)</translation>
    </message>
    <message>
        <source>端口列表</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>配置风暴控制</source>
        <translation>Configure storm control</translation>
    </message>
    <message>
        <source>请选择风暴控制类型</source>
        <translation>Please select the storm control types</translation>
    </message>
    <message>
        <source>读取风暴控制配置失败，请稍后重试</source>
        <translation>The storm control settings could not be read; please try again later</translation>
    </message>
    <message>
        <source>聚合组ID</source>
        <translation>Group ID</translation>
    </message>
    <message>
        <source>配置成员端口</source>
        <translation>Member ports</translation>
    </message>
    <message>
        <source>删除聚合组</source>
        <translation>Delete group</translation>
    </message>
    <message>
        <source>请选择聚合组</source>
        <translation>Please select the aggregation groups</translation>
    </message>
    <message>
        <source>确定删除聚合组吗？</source>
        <translation>Delete the aggregation groups?</translation>
    </message>
    <message>
        <source>链路聚合</source>
        <translation>Link Aggregation</translation>
    </message>
    <message>
        <source>端口限速</source>
        <translation>Port Rate Limit</translation>
    </message>
    <message>
        <source>端口风暴控制</source>
        <translation>Port Storm Control</translation>
    </message>
    <message>
        <source>解锁 %1？</source>
        <translation>Unlock %1?</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>解锁 %1 等 %2 个地址？</source>
        <translation>Unlock %1 and others (%2 addresses)?</translation>
    </message>
    <message>
        <source>无法读取交换机的端口列表。</source>
        <translation>The switch&apos;s port list could not be read.</translation>
    </message>
    <message>
        <source>无法写入所选文件夹：%1</source>
        <translation>Cannot write to the chosen folder: %1</translation>
    </message>
</context>
<context>
    <name>CDeviceAddDlg</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>CDeviceTable</name>
    <message>
        <source>交换机名称</source>
        <translation>Switch name</translation>
    </message>
    <message>
        <source>连接类型</source>
        <translation>Connection type</translation>
    </message>
    <message>
        <source>连接参数</source>
        <translation>Connection parameter</translation>
    </message>
    <message>
        <source>设备类型</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>网络状态</source>
        <translation>Network state</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>搜索添加</source>
        <translation>Search and add</translation>
    </message>
    <message>
        <source>手动添加</source>
        <translation>Add manually</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>每30s自动刷新</source>
        <translation>Refreshed automatically every 30 s</translation>
    </message>
    <message>
        <source>交换机名称:</source>
        <translation>Switch name:</translation>
    </message>
    <message>
        <source>IP地址:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>请输入</source>
        <translation>Please enter</translation>
    </message>
    <message>
        <source>设备配置</source>
        <translation>Device configuration</translation>
    </message>
    <message>
        <source>系统配置</source>
        <translation>System configuration</translation>
    </message>
    <message>
        <source>网络信息配置</source>
        <translation>Network settings</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>IP/域名</source>
        <translation>IP/domain name</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请选择要删除的设备！</source>
        <translation>Select the devices to delete!</translation>
    </message>
    <message>
        <source>删除选中的%1个设备吗？</source>
        <translation>Delete the %1 selected devices?</translation>
    </message>
    <message>
        <source>请选择要导出的设备！</source>
        <translation>Select the devices to export!</translation>
    </message>
    <message>
        <source>保存表格</source>
        <translation>Save table</translation>
    </message>
    <message>
        <source>csv File(*.csv)</source>
        <translation>CSV file (*.csv)</translation>
    </message>
    <message>
        <source>导出失败，无法写入文件：%1
%2</source>
        <translation>Export failed: the file cannot be written: %1
%2</translation>
    </message>
    <message>
        <source>设备已离线，请检查网络！</source>
        <translation>The device is offline. Check the network!</translation>
    </message>
    <message>
        <source>网络错误，请检查交换机网络！</source>
        <translation>Network error. Please check the switch&apos;s network!</translation>
    </message>
    <message>
        <source>设备已离线，用户名密码或错误！要重新登陆吗？</source>
        <translation>The device is offline, or the user name or password is wrong! Log in again?</translation>
    </message>
    <message>
        <source>删除 %1 吗？</source>
        <translation>Delete %1?</translation>
    </message>
    <message>
        <source>删除 %1（%2）吗？</source>
        <translation>Delete %1 (%2)?</translation>
    </message>
</context>
<context>
    <name>CDevinfoDlg</name>
    <message>
        <source>%1天 %2时 %3分</source>
        <translation>%1 d %2 h %3 min</translation>
    </message>
    <message>
        <source>%1时%2分</source>
        <translation>%1 h %2 min</translation>
    </message>
</context>
<context>
    <name>CLocalConfig</name>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>语言设置无法保存到 %1：%2。下次启动将使用原来的语言。</source>
        <translation>The language setting could not be saved to %1: %2. The next start will use the previous language.</translation>
    </message>
    <message>
        <source>存放客户端文件的文件夹 %1 无法使用</source>
        <translation>The folder for the client&apos;s files, %1, cannot be used</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>%1 cannot be read: %2</translation>
    </message>
    <message>
        <source>无法压缩配置</source>
        <translation>The configuration could not be compressed</translation>
    </message>
    <message>
        <source>设备列表无法保存到 %1：%2。在能够保存之前，客户端不会自动登录已保存的交换机，请在各行输入用户名和密码登录。</source>
        <translation>The switch list cannot be saved to %1: %2. Until it can, the client does not log in to the saved switches by itself; log in from each row with a user name and password.</translation>
    </message>
    <message>
        <source>无法保存设备列表到 %1：%2。能够保存后会自动写入；在此之前退出客户端，下次启动时不会有本次的更改。</source>
        <translation>The switch list could not be saved to %1: %2. It is written as soon as it can be; if the client ends before that, the next start does not have this change.</translation>
    </message>
</context>
<context>
    <name>CLoginSwDlg</name>
    <message>
        <source>用户名：</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>用户名不能为空</source>
        <translation>The user name cannot be empty</translation>
    </message>
    <message>
        <source>密码不能为空</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>登录失败!</source>
        <translation>Login failed!</translation>
    </message>
    <message>
        <source>登录 %1</source>
        <translation>Log In to %1</translation>
    </message>
</context>
<context>
    <name>CMirrorConfDlg</name>
    <message>
        <source>添加镜像</source>
        <translation>Add Mirror</translation>
    </message>
    <message>
        <source>方向：</source>
        <translation>Direction:</translation>
    </message>
    <message>
        <source>目的镜像端口：</source>
        <translation>Destination port:</translation>
    </message>
    <message>
        <source>源镜像端口：</source>
        <translation>Source ports:</translation>
    </message>
    <message>
        <source>双向</source>
        <translation>Both directions</translation>
    </message>
    <message>
        <source>入方向</source>
        <translation>Ingress</translation>
    </message>
    <message>
        <source>出方向</source>
        <translation>Egress</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请选择镜像源端口</source>
        <translation>Please select the source ports</translation>
    </message>
    <message>
        <source>源端口、镜像端口不可重复</source>
        <translation>A source port cannot also be the destination port</translation>
    </message>
    <message>
        <source>执行失败</source>
        <translation>Operation failed</translation>
    </message>
</context>
<context>
    <name>COnlinedevDlg</name>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>MAC地址</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>设备型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>是否添加</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>添加设备</source>
        <translation>Add device</translation>
    </message>
    <message>
        <source>修改设备密码</source>
        <translation>Change device password</translation>
    </message>
    <message>
        <source>修改网络信息</source>
        <translation>Change network settings</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>当前未选中设备</source>
        <translation>No device is selected</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>设备信息获取失败</source>
        <translation>Failed to get the device information</translation>
    </message>
    <message>
        <source>保存表格</source>
        <translation>Save table</translation>
    </message>
    <message>
        <source>csv File(*.csv)</source>
        <translation>csv File(*.csv)</translation>
    </message>
    <message>
        <source>导出失败，无法写入文件：%1
%2</source>
        <translation>Export failed, the file cannot be written: %1
%2</translation>
    </message>
    <message>
        <source>设备发现已停止，请重新启动客户端。</source>
        <translation>Device discovery has stopped. Start the client again.</translation>
    </message>
    <message>
        <source>设备发现已停止（采集程序没有响应），请重新启动客户端。</source>
        <translation>Device discovery has stopped (the capture program does not answer). Start the client again.</translation>
    </message>
    <message>
        <source>设备过多，部分设备未列出，未列出的设备无法接收命令。反复通告的设备优先列出；超过%1台设备都在通告时，仍有设备无法列出。</source>
        <translation>Too many devices; some are not listed, and those cannot be sent a command. Devices that announce again are listed first; where more than %1 devices all announce, some stay unlisted.</translation>
    </message>
</context>
<context>
    <name>CPoeConfDlg</name>
    <message>
        <source>批量配置</source>
        <translation>Batch Configuration</translation>
    </message>
    <message>
        <source>已选</source>
        <translation>Selected </translation>
    </message>
    <message>
        <source>执行失败</source>
        <translation>Operation failed</translation>
    </message>
</context>
<context>
    <name>CPortConfDlg</name>
    <message>
        <source>已选</source>
        <translation>Selected </translation>
    </message>
    <message>
        <source>配置:</source>
        <translation>Configure: </translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Batch Configuration</translation>
    </message>
    <message>
        <source>速率：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>双工：</source>
        <translation>Duplex:</translation>
    </message>
    <message>
        <source>流控：</source>
        <translation>Flow control:</translation>
    </message>
    <message>
        <source>是否启用：</source>
        <translation>Enabled:</translation>
    </message>
    <message>
        <source>自协商</source>
        <translation>Auto-negotiation</translation>
    </message>
    <message>
        <source>半双工</source>
        <translation>Half duplex</translation>
    </message>
    <message>
        <source>全双工</source>
        <translation>Full duplex</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>禁止关闭所有端口!</source>
        <translation>Shutting down all ports is not allowed!</translation>
    </message>
    <message>
        <source>执行失败</source>
        <translation>Operation failed</translation>
    </message>
</context>
<context>
    <name>CPortVlanConfDlg</name>
    <message>
        <source>VLAN类型:</source>
        <translation>VLAN type:</translation>
    </message>
    <message>
        <source>配置端口：</source>
        <translation>Configure port: </translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Batch Configuration</translation>
    </message>
    <message>
        <source>已选</source>
        <translation>Selected </translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>端口VLAN配置失败</source>
        <translation>Port VLAN configuration failed</translation>
    </message>
</context>
<context>
    <name>CStormConfDlg</name>
    <message>
        <source>广播配置</source>
        <translation>Broadcast</translation>
    </message>
    <message>
        <source>广播端口列表：</source>
        <translation>Broadcast ports:</translation>
    </message>
    <message>
        <source>未知单播配置</source>
        <translation>Unknown Unicast</translation>
    </message>
    <message>
        <source>未知单播端口列表：</source>
        <translation>Unknown unicast ports:</translation>
    </message>
    <message>
        <source>未知组播配置</source>
        <translation>Unknown Multicast</translation>
    </message>
    <message>
        <source>未知组播端口列表：</source>
        <translation>Unknown multicast ports:</translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Batch Configuration</translation>
    </message>
    <message>
        <source>速率</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>不限制</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>速率不合法，请重新输入</source>
        <translation>The rate is invalid; please enter it again</translation>
    </message>
    <message>
        <source>执行失败</source>
        <translation>Operation failed</translation>
    </message>
</context>
<context>
    <name>CSubConfDlg</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>未找到端口: %1</source>
        <translation>Port not found: %1</translation>
    </message>
    <message>
        <source>不变</source>
        <translation>Unchanged</translation>
    </message>
    <message>
        <source>部分端口已修改。</source>
        <translation>Some ports were changed.</translation>
    </message>
</context>
<context>
    <name>CSwWebWidget</name>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>all file(*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>设备已离线，请检查网络！</source>
        <translation>The device is offline. Please check the network!</translation>
    </message>
    <message>
        <source>文件保存失败: %1</source>
        <translation>The file could not be saved: %1</translation>
    </message>
    <message>
        <source>文件下载失败: %1</source>
        <translation>The download failed: %1</translation>
    </message>
    <message>
        <source>下载已取消</source>
        <translation>The download was cancelled</translation>
    </message>
    <message>
        <source>文件无法写入，请检查保存位置和磁盘空间</source>
        <translation>The file could not be written; check the folder and the free disk space</translation>
    </message>
    <message>
        <source>网络连接中断</source>
        <translation>The network connection was lost</translation>
    </message>
    <message>
        <source>交换机拒绝或中断了下载</source>
        <translation>The switch refused or broke off the download</translation>
    </message>
    <message>
        <source>原因未知</source>
        <translation>Unknown cause</translation>
    </message>
    <message>
        <source>无法在 %1 中建立下载用的临时文件夹</source>
        <translation>No temporary folder for the download could be made in %1</translation>
    </message>
    <message>
        <source>正在下载 %1：%2 / %3（%4%）</source>
        <translation>Downloading %1: %2 of %3 (%4%)</translation>
    </message>
    <message>
        <source>正在下载 %1：%2</source>
        <translation>Downloading %1: %2</translation>
    </message>
    <message>
        <source>。关闭窗口将取消下载。</source>
        <translation>. Closing the window cancels the download.</translation>
    </message>
</context>
<context>
    <name>CTopoModel</name>
    <message>
        <source>没有可用的文件夹</source>
        <translation>no folder can be used</translation>
    </message>
</context>
<context>
    <name>CTopoScene</name>
    <message>
        <source>拓扑图已绘制，但无法保存到 %1：%2</source>
        <translation>The topology was drawn but could not be saved to %1: %2</translation>
    </message>
</context>
<context>
    <name>CTopoView</name>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>重新绘制</source>
        <translation>Redraw</translation>
    </message>
    <message>
        <source>请输入设备IP或名称</source>
        <translation>Enter a device IP or name</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>在线</source>
        <translation>Online</translation>
    </message>
    <message>
        <source> 不指定根节点绘制</source>
        <translation> Draw without a root</translation>
    </message>
    <message>
        <source> 以当前根节点绘制</source>
        <translation> Draw from the current root</translation>
    </message>
    <message>
        <source>请输入设备IP</source>
        <translation>Enter a device IP</translation>
    </message>
    <message>
        <source>通畅</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>拓扑绘制时间: </source>
        <translation>Topology drawn: </translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请输入要查询的设备IP地址或名称!</source>
        <translation>Enter the IP address or name of the device to find!</translation>
    </message>
    <message>
        <source>未查询到设备!</source>
        <translation>No device found!</translation>
    </message>
    <message>
        <source>导出网络拓扑</source>
        <translation>Export network topology</translation>
    </message>
    <message>
        <source>拓扑图导出成功!</source>
        <translation>Topology exported!</translation>
    </message>
    <message>
        <source>获取场景失败!</source>
        <translation>The drawing is not available!</translation>
    </message>
    <message>
        <source>无法获取设备信息，拓扑图绘制失败！
请检查是否已添加设备!</source>
        <translation>Cannot read the devices; the topology was not drawn!
Check that devices have been added!</translation>
    </message>
    <message>
        <source>配置读取失败，拓扑图绘制失败!</source>
        <translation>The stored topology cannot be read; it was not drawn!</translation>
    </message>
    <message>
        <source>网络拓扑图尚未绘制，是否绘制拓扑?</source>
        <translation>The network topology has not been drawn yet. Draw it now?</translation>
    </message>
    <message>
        <source>重新绘制会更新所有组网信息，
当前组网将失效。</source>
        <translation>Redrawing renews all network information;
the current topology will be replaced.</translation>
    </message>
    <message>
        <source>

是否确定重新绘制？</source>
        <translation>

Redraw now?</translation>
    </message>
    <message>
        <source>

是否确定以当前根节点重新绘制？</source>
        <translation>

Redraw from the current root now?</translation>
    </message>
    <message>
        <source>当前拓扑未指定根节点，
继续拓扑绘制将不指定根节点。</source>
        <translation>The current topology has no chosen root;
it will be drawn without a root.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 等 %2 台交换机</source>
        <translation>%1 and others, %2 switches in all</translation>
    </message>
    <message>
        <source>拓扑图无法导出到 %1：%2</source>
        <translation>The topology could not be exported to %1: %2</translation>
    </message>
    <message>
        <source>拓扑图未绘制：没有可以询问的交换机。</source>
        <translation>The topology was not drawn: no switch could be asked.</translation>
    </message>
    <message>
        <source>拒绝了保存的用户名或密码：%1</source>
        <translation>Refused the saved user name or password: %1</translation>
    </message>
    <message>
        <source>已锁定本机的登录：%1</source>
        <translation>Locked this computer out: %1</translation>
    </message>
    <message>
        <source>没有应答：%1</source>
        <translation>Did not answer: %1</translation>
    </message>
    <message>
        <source>请重新登录被拒绝的交换机。</source>
        <translation>Log in to the refused switches again.</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF file (*.pdf)</translation>
    </message>
    <message>
        <source>拒绝了登录：%1</source>
        <translation>Refused the login: %1</translation>
    </message>
    <message>
        <source>设备列表无法保存，未自动登录：%1</source>
        <translation>Not logged in, the switch list cannot be saved: %1</translation>
    </message>
    <message>
        <source>拓扑图未绘制：根节点 %1：%2请在该行登录后重新绘制。</source>
        <translation>The topology was not drawn: root %1: %2 Log in from its row, then draw again.</translation>
    </message>
    <message>
        <source>拓扑图未绘制：根节点 %1请在该行登录后重新绘制。</source>
        <translation>The topology was not drawn: root %1 Log in from its row, then draw again.</translation>
    </message>
</context>
<context>
    <name>CTrunkConfDlg</name>
    <message>
        <source>编辑聚合组：</source>
        <translation>Edit aggregation group: </translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>成员端口列表:</source>
        <translation>Member ports:</translation>
    </message>
    <message>
        <source>执行失败</source>
        <translation>Operation failed</translation>
    </message>
</context>
<context>
    <name>CUserConfDlg</name>
    <message>
        <source>修改密码: </source>
        <translation>Change password: </translation>
    </message>
    <message>
        <source>旧密码:</source>
        <translation>Current password:</translation>
    </message>
    <message>
        <source>请输入旧密码</source>
        <translation>Enter the current password</translation>
    </message>
    <message>
        <source>新密码:</source>
        <translation>New password:</translation>
    </message>
    <message>
        <source>请输入新密码</source>
        <translation>Enter the new password</translation>
    </message>
    <message>
        <source>确认密码:</source>
        <translation>Confirm password:</translation>
    </message>
    <message>
        <source>请再次输入密码</source>
        <translation>Enter the new password again</translation>
    </message>
    <message>
        <source>密码不能为空!</source>
        <translation>The password must not be empty!</translation>
    </message>
    <message>
        <source>两次输入的密码不同，请重新输入</source>
        <translation>The passwords differ. Enter them again.</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>密码修改成功!</source>
        <translation>Password changed!</translation>
    </message>
    <message>
        <source>密码修改失败，参数非法!</source>
        <translation>Changing the password failed: invalid parameter!</translation>
    </message>
    <message>
        <source>密码修改失败，密码错误!</source>
        <translation>Changing the password failed: wrong password!</translation>
    </message>
    <message>
        <source>密码修改失败，错误码[%1]</source>
        <translation>Changing the password failed, error code [%1]</translation>
    </message>
    <message>
        <source>交换机未应答，密码可能已被修改，请确认后重试!</source>
        <translation>The switch did not answer; the password may have changed. Check it and try again!</translation>
    </message>
    <message>
        <source>无法确认密码是否已修改，仍保留原密码。</source>
        <translation>The password change could not be confirmed; the old password is kept.</translation>
    </message>
    <message>
        <source>当前密码错误，或交换机已不再接受保存的密码。</source>
        <translation>The current password is wrong, or the switch no longer accepts the saved password.</translation>
    </message>
</context>
<context>
    <name>CVlanConfDlg</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>请输入ID </source>
        <translation>Enter an ID</translation>
    </message>
    <message>
        <source>VLAN ID范围不合法，请重新输入</source>
        <translation>The VLAN ID is out of range; please enter it again</translation>
    </message>
    <message>
        <source>端口隔离模式，添加VLAN失败</source>
        <translation>Port isolation mode: the VLAN could not be added</translation>
    </message>
    <message>
        <source>VLAN ID已存在</source>
        <translation>The VLAN ID already exists</translation>
    </message>
    <message>
        <source>添加VLAN失败，错误码[%1]</source>
        <translation>Failed to add the VLAN, error code [%1]</translation>
    </message>
</context>
<context>
    <name>CommonDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>FailureToast</name>
    <message>
        <source>执行失败</source>
        <translation>Failed</translation>
    </message>
</context>
<context>
    <name>IdentityText</name>
    <message>
        <source>网络中可能存在相同IP地址的交换机。可先在发现列表中为该设备设置其他IP地址。</source>
        <translation>Another device may use the same IP address. Give the device an address of its own from its row in the found list first.</translation>
    </message>
    <message>
        <source>%1 上应答的是另一台设备（MAC %2）</source>
        <translation>Another device (MAC %2) answers at %1</translation>
    </message>
</context>
<context>
    <name>InfoDialog</name>
    <message>
        <source>设备状态</source>
        <translation>Device Status</translation>
    </message>
    <message>
        <source>设备图片</source>
        <translation>Device picture</translation>
    </message>
    <message>
        <source>基础信息</source>
        <translation>Basic Information</translation>
    </message>
    <message>
        <source>设备名称：</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>设备型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>当前版本：</source>
        <translation>Current version:</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>MAC地址：</source>
        <translation>MAC address:</translation>
    </message>
    <message>
        <source>DNS：</source>
        <translation>DNS:</translation>
    </message>
    <message>
        <source>运行时间：</source>
        <translation>Uptime:</translation>
    </message>
    <message>
        <source>设备使用信息</source>
        <translation>Device Usage</translation>
    </message>
    <message>
        <source>内存使用率</source>
        <translation>Memory usage</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0%</translation>
    </message>
    <message>
        <source>CPU使用率</source>
        <translation>CPU usage</translation>
    </message>
    <message>
        <source>设备面板状态</source>
        <translation>Panel Status</translation>
    </message>
    <message>
        <source>电口 </source>
        <translation>Copper </translation>
    </message>
    <message>
        <source>光口</source>
        <translation>Fibre</translation>
    </message>
    <message>
        <source>报警 </source>
        <translation>Alarm </translation>
    </message>
    <message>
        <source>正常 </source>
        <translation>Normal </translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>端口信息</source>
        <translation>Port Information</translation>
    </message>
    <message>
        <source>端口名称</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>对端设备类型</source>
        <translation>Peer Type</translation>
    </message>
    <message>
        <source>对端IP地址</source>
        <translation>Peer IP Address</translation>
    </message>
    <message>
        <source>对端设备别名</source>
        <translation>Peer Alias</translation>
    </message>
</context>
<context>
    <name>ListSaveTexts</name>
    <message>
        <source>设备列表无法保存到 %1：%2。为使交换机与设备列表保持一致，未修改交换机。</source>
        <translation>The switch list cannot be saved to %1: %2. The switch was not changed, so that it still matches the list.</translation>
    </message>
    <message>
        <source>密码已修改，但设备列表无法保存到 %1：%2。能够保存后会自动写入；在此之前退出客户端，下次启动时客户端会发送旧密码并被拒绝，请在该行输入新密码登录。</source>
        <translation>The password was changed, but the switch list cannot be saved to %1: %2. It is written as soon as it can be; if the client ends before that, the next start sends the old password, which the switch refuses: log in from its row with the new one.</translation>
    </message>
    <message>
        <source>地址已修改，但设备列表无法保存到 %1：%2。能够保存后会自动写入；在此之前退出客户端，下次启动时客户端会在旧地址查找该交换机，若该行保持离线，请按新地址重新添加。</source>
        <translation>The address was changed, but the switch list cannot be saved to %1: %2. It is written as soon as it can be; if the client ends before that, the next start looks for the switch at its old address: if its row stays offline, add it again at the new one.</translation>
    </message>
    <message>
        <source>名称已修改，但设备列表无法保存到 %1：%2。能够保存后会自动写入；在此之前退出客户端，下次启动时客户端会显示旧名称，登录该交换机后改用其新名称。</source>
        <translation>The name was changed, but the switch list cannot be saved to %1: %2. It is written as soon as it can be; if the client ends before that, the next start shows the old name, and takes the new one from the switch once it logs in.</translation>
    </message>
    <message>
        <source>%1 已添加，但设备列表无法保存到 %2：%3。能够保存后会自动写入；在此之前退出客户端，该交换机不会保留。</source>
        <translation>%1 was added, but the switch list cannot be saved to %2: %3. It is written as soon as it can be; if the client ends before that, the switch is not kept.</translation>
    </message>
    <message>
        <source>保存的用户名和密码已换为本次输入的，但设备列表无法保存到 %1：%2。能够保存后会自动写入；在此之前退出客户端，下次启动时客户端会发送原先保存的用户名和密码，若被拒绝，请在该行输入新的用户名和密码登录。</source>
        <translation>The stored user name and password were replaced by the ones typed, but the switch list cannot be saved to %1: %2. It is written as soon as it can be; if the client ends before that, the next start sends the ones stored before: if the switch refuses them, log in from its row with the new ones.</translation>
    </message>
    <message>
        <source>%1 已添加，但本次运行无法保存设备列表（%2）：在客户端退出前，该交换机会一直列出。</source>
        <translation>%1 was added, but the switch list cannot be saved in this run (%2): the switch is listed until the client ends.</translation>
    </message>
</context>
<context>
    <name>LoadingDialog</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>LoginTexts</name>
    <message>
        <source>%1 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？</source>
        <translation>%1 refused the saved user name or password (it may have been changed elsewhere). Log in now?</translation>
    </message>
    <message>
        <source>现在登录吗？</source>
        <translation>Log in now?</translation>
    </message>
    <message>
        <source>%1 拒绝了用户名或密码。现在登录吗？</source>
        <translation>%1 refused the user name or password. Log in now?</translation>
    </message>
    <message>
        <source>%1 拒绝了保存的用户名或密码。</source>
        <translation>%1 refused the saved user name or password.</translation>
    </message>
    <message>
        <source>%1 拒绝了登录。</source>
        <translation>%1 refused the login.</translation>
    </message>
    <message>
        <source>设备列表无法保存，未自动登录。</source>
        <translation>The switch list cannot be saved; not logged in automatically.</translation>
    </message>
    <message>
        <source>%1 已锁定本机的登录。锁定解除后才能登录。</source>
        <translation>%1 has locked this computer out. A login works only once the switch lifts the lock.</translation>
    </message>
    <message>
        <source>%1 拒绝了登录。现在登录吗？</source>
        <translation>%1 refused the login. Log in now?</translation>
    </message>
    <message>
        <source>%1 已锁定本机的登录。锁定解除后才能登录。现在登录吗？</source>
        <translation>%1 has locked this computer out. A login works only once the switch lifts the lock. Log in now?</translation>
    </message>
    <message>
        <source>设备列表无法保存：为免保存的用户名和密码再次被拒绝，请输入用户名和密码登录。现在登录吗？</source>
        <translation>The switch list cannot be saved: so that the saved user name and password are not refused again, log in with a user name and password. Log in now?</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>ZARN</source>
        <translation>ZARN</translation>
    </message>
    <message>
        <source>LOGO</source>
        <translation>LOGO</translation>
    </message>
    <message>
        <source>轻管理交换机</source>
        <translation>Lightweight Managed Switch</translation>
    </message>
    <message>
        <source>网络拓扑图</source>
        <translation>Network Topology</translation>
    </message>
    <message>
        <source>设备管理</source>
        <translation>Device Management</translation>
    </message>
    <message>
        <source>告警管理</source>
        <translation>Alarm Management</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>导入配置</source>
        <translation>Import Configuration</translation>
    </message>
    <message>
        <source>导出配置</source>
        <translation>Export Configuration</translation>
    </message>
    <message>
        <source>English (US)</source>
        <translation>English (US)</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>所选语言与当前客户端语言相同，无需切换</source>
        <translation>The selected language is already the language of the client; there is nothing to switch.</translation>
    </message>
    <message>
        <source>未知语言选项</source>
        <translation>Unknown language option</translation>
    </message>
    <message>
        <source>告警接收未启动：端口 8091 不可用，收不到交换机告警</source>
        <translation>Alarm reception is off: port 8091 is not available, switch alarms cannot be received</translation>
    </message>
    <message>
        <source>轻管理交换机管理软件</source>
        <translation>Lightweight Managed Switch Manager</translation>
    </message>
    <message>
        <source>客户端重启失败，请手动启动客户端。</source>
        <translation>The client could not restart itself. Please start it again.</translation>
    </message>
    <message>
        <source>采集程序的应答迟到：一条提示为未确认发送的二层命令实际已发出。</source>
        <translation>A late answer from the capture program: a layer-2 command told as not confirmed did go out.</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>network settings</translation>
    </message>
    <message>
        <source>密码修改</source>
        <translation>password change</translation>
    </message>
    <message>
        <source>采集程序的应答迟到：
发往设备 %1 的%2命令曾提示未确认发送，实际已发出。</source>
        <translation>A late answer from the capture program: the %2 command
to device %1, told as not confirmed, did go out.</translation>
    </message>
</context>
<context>
    <name>MsgBox</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>OnlinedevDialog</name>
    <message>
        <source>搜索添加</source>
        <translation>Search and add</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>请输入IP地址</source>
        <translation>Enter an IP address</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>批量修改</source>
        <translation>Batch change</translation>
    </message>
    <message>
        <source>批量添加</source>
        <translation>Batch add</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>每5s自动刷新</source>
        <translation>Refreshed every 5 s</translation>
    </message>
</context>
<context>
    <name>ResultCode</name>
    <message>
        <source>成功</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>操作失败</source>
        <translation>The operation failed</translation>
    </message>
    <message>
        <source>参数错误或应答无法解析</source>
        <translation>Bad parameter or unreadable reply</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not logged in</translation>
    </message>
    <message>
        <source>用户名或密码错误</source>
        <translation>Wrong user name or password</translation>
    </message>
    <message>
        <source>本机地址已被交换机锁定</source>
        <translation>The switch has locked this computer&apos;s address</translation>
    </message>
    <message>
        <source>认证信息已更新</source>
        <translation>The switch sent a new authentication challenge</translation>
    </message>
    <message>
        <source>认证信息已过期</source>
        <translation>The authentication challenge has expired</translation>
    </message>
    <message>
        <source>VLAN ID已存在</source>
        <translation>The VLAN ID already exists</translation>
    </message>
    <message>
        <source>文件不存在或无法写入</source>
        <translation>The file does not exist or cannot be written</translation>
    </message>
    <message>
        <source>禁止关闭所有端口!</source>
        <translation>Shutting down all ports is not allowed!</translation>
    </message>
    <message>
        <source>文件无法读取</source>
        <translation>The file cannot be read</translation>
    </message>
    <message>
        <source>文件不是zip压缩包</source>
        <translation>The file is not a zip archive</translation>
    </message>
    <message>
        <source>压缩包中没有配置文件</source>
        <translation>The archive holds no configuration file</translation>
    </message>
    <message>
        <source>配置文件无法替换</source>
        <translation>The configuration file cannot be replaced</translation>
    </message>
    <message>
        <source>设备已添加</source>
        <translation>The device has already been added</translation>
    </message>
    <message>
        <source>设备列表为空</source>
        <translation>The device list is empty</translation>
    </message>
    <message>
        <source>该地址上是另一台设备</source>
        <translation>Another device answers at this address</translation>
    </message>
    <message>
        <source>未知错误[%1]</source>
        <translation>Unknown error [%1]</translation>
    </message>
    <message>
        <source>采集程序未运行，命令未发送。</source>
        <translation>The capture program is not running; the command was not sent.</translation>
    </message>
    <message>
        <source>二层命令过于频繁，本次未发送，请稍后再试。</source>
        <translation>Too many layer-2 commands at once; this one was not sent. Try again in a moment.</translation>
    </message>
    <message>
        <source>设备发现已停止（采集程序没有响应），请重新启动客户端。</source>
        <translation>Device discovery has stopped (the capture program does not answer). Start the client again.</translation>
    </message>
    <message>
        <source>采集程序没有响应；命令未确认发送。如果之后发现它已发出，客户端会另行提示。</source>
        <translation>The capture program did not answer; the command was not confirmed. If it turns out to have gone out, the client will say so.</translation>
    </message>
    <message>
        <source>未发送：该交换机需要输入用户名和密码登录，请在该行登录。</source>
        <translation>Not sent: the switch needs a user name and password typed in; log in from its row.</translation>
    </message>
    <message>
        <source>设备已不在发现列表中（或地址已改变），未发送。请刷新后重试。</source>
        <translation>The device is no longer in the found list (or its address changed); nothing was sent. Refresh and try again.</translation>
    </message>
    <message>
        <source>采集程序未能在时限内发出命令，命令未发送。</source>
        <translation>The capture program could not send the command before its deadline; nothing was sent.</translation>
    </message>
    <message>
        <source>交换机拒绝了登录</source>
        <translation>The switch refused the login</translation>
    </message>
</context>
<context>
    <name>SysconfDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>供电：</source>
        <translation>Power:</translation>
    </message>
    <message>
        <source>已选：</source>
        <translation>Selected:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TableHelper</name>
    <message>
        <source>暂无数据</source>
        <translation>No data</translation>
    </message>
</context>
<context>
    <name>TopoBaseItem</name>
    <message>
        <source>未知网络设备</source>
        <translation>Unknown network device</translation>
    </message>
    <message>
        <source>未知交换机</source>
        <translation>Unknown switch</translation>
    </message>
    <message>
        <source>未知类型设备</source>
        <translation>Unknown device</translation>
    </message>
    <message>
        <source> 设备配置</source>
        <translation> Device configuration</translation>
    </message>
    <message>
        <source> 设为根节点</source>
        <translation> Set as root</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>版本更新</source>
        <translation>Version update</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>无效的URL</source>
        <translation>Invalid URL: </translation>
    </message>
    <message>
        <source>状态：更新包无法验证，未安装</source>
        <translation>Status: the update package cannot be verified; nothing was installed</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法打开文件进行写入</source>
        <translation>Cannot open the file for writing</translation>
    </message>
    <message>
        <source>状态：下载失败</source>
        <translation>Status: download failed</translation>
    </message>
    <message>
        <source>状态：正在下载</source>
        <translation>Status: downloading</translation>
    </message>
    <message>
        <source>状态：已下载 %1 / %2 字节</source>
        <translation>Status: downloaded %1 / %2 bytes</translation>
    </message>
    <message>
        <source>状态：下载错误</source>
        <translation>Status: download error</translation>
    </message>
    <message>
        <source>状态：已取消</source>
        <translation>Status: cancelled</translation>
    </message>
    <message>
        <source>状态：网络错误，下载失败</source>
        <translation>Status: network error, download failed</translation>
    </message>
    <message>
        <source>更新包无法验证，未安装。</source>
        <translation>The update package cannot be verified. Nothing was installed.</translation>
    </message>
    <message>
        <source>状态：下载完成</source>
        <translation>Status: download complete</translation>
    </message>
    <message>
        <source>状态：正在解压 %1%</source>
        <translation>Status: unpacking %1%</translation>
    </message>
    <message>
        <source>状态：解压失败</source>
        <translation>Status: unpacking failed</translation>
    </message>
    <message>
        <source>状态：解压完成</source>
        <translation>Status: unpacking complete</translation>
    </message>
    <message>
        <source>状态：更新文件</source>
        <translation>Status: updating files</translation>
    </message>
    <message>
        <source>状态：版本更新失败</source>
        <translation>Status: version update failed</translation>
    </message>
    <message>
        <source>版本更新失败，继续使用当前版本。</source>
        <translation>The version update failed. The current version stays in use.</translation>
    </message>
    <message>
        <source>状态：版本更新完成</source>
        <translation>Status: version update complete</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>版本更新完成，
是否重启？</source>
        <translation>Version update complete.
Restart now?</translation>
    </message>
    <message>
        <source>状态：已有更新正在进行</source>
        <translation>Status: an update is already running</translation>
    </message>
    <message>
        <source>另一个更新正在进行，请等待它完成。</source>
        <translation>Another update is already running. Wait until it has finished.</translation>
    </message>
    <message>
        <source>状态：上次中断的更新未能复原</source>
        <translation>Status: an interrupted update could not be put right</translation>
    </message>
    <message>
        <source>上次中断的更新未能复原：%1。复原之前不会安装新的更新。请检查这些文件的所有者和权限，然后重新启动客户端或再次更新；详情见日志文件夹 %2。</source>
        <translation>An interrupted update could not be put right: %1. No update is installed until it is. Check the owner and permissions of these files, then restart the client or update again; the log folder %2 has the details.</translation>
    </message>
    <message>
        <source>状态：正在解压</source>
        <translation>Status: unpacking</translation>
    </message>
</context>
<context>
    <name>UpdateDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>versioninfo</source>
        <translation>versioninfo</translation>
    </message>
    <message>
        <source>statusLabel</source>
        <translation>statusLabel</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>boost_logger</name>
    <message>
        <source>无法向文件夹 %1 写入日志：%2。在写入再次成功之前，日志记录会丢失。</source>
        <translation>The log cannot be written to the folder %1: %2. Log lines are lost until a write succeeds again.</translation>
    </message>
</context>
<context>
    <name>clientfiles</name>
    <message>
        <source>找不到该账户的主目录</source>
        <translation>the account has no home folder</translation>
    </message>
    <message>
        <source>它是一个符号链接</source>
        <translation>it is a symbolic link</translation>
    </message>
    <message>
        <source>它不是文件夹</source>
        <translation>it is not a folder</translation>
    </message>
    <message>
        <source>它属于另一个账户 (uid %1)</source>
        <translation>it belongs to another account (uid %1)</translation>
    </message>
    <message>
        <source>客户端文件夹中的以下项目不属于本账户，客户端没有读取或写入它们，已将其移到一旁，并改用新文件：</source>
        <translation>These entries in the client&apos;s folder are not this account&apos;s own: the client neither read nor wrote them, moved them aside and goes on with new files:</translation>
    </message>
    <message>
        <source>属于另一个账户，uid %1</source>
        <translation>another account&apos;s, uid %1</translation>
    </message>
    <message>
        <source>符号链接，所有者 uid %1</source>
        <translation>a symbolic link, owner uid %1</translation>
    </message>
    <message>
        <source>不是普通文件，所有者 uid %1</source>
        <translation>not a plain file, owner uid %1</translation>
    </message>
    <message>
        <source>有多个硬链接，所有者 uid %1</source>
        <translation>more than one hard link, owner uid %1</translation>
    </message>
    <message>
        <source>%1（%2）→ %3</source>
        <translation>%1 (%2) → %3</translation>
    </message>
    <message>
        <source>%1 可被其他账户写入（权限 %2）</source>
        <translation>%1 may be written by other accounts (mode %2)</translation>
    </message>
    <message>
        <source>%1 是另一个账户的符号链接 (uid %2)</source>
        <translation>%1 is a symbolic link of another account&apos;s (uid %2)</translation>
    </message>
    <message>
        <source>%1：符号链接过多</source>
        <translation>%1: too many symbolic links</translation>
    </message>
    <message>
        <source>%1 属于另一个账户 (uid %2)</source>
        <translation>%1 belongs to another account (uid %2)</translation>
    </message>
    <message>
        <source>可被其他账户写入，权限 %1</source>
        <translation>writable by other accounts, mode %1</translation>
    </message>
    <message>
        <source>客户端文件夹中的 %1（%2）无法移到一旁：%3。本次运行不使用该文件夹。</source>
        <translation>%1 (%2) in the client&apos;s folder cannot be moved aside: %3. The folder is not used in this run.</translation>
    </message>
    <message>
        <source>为它准备的 100 个名称都已被占用</source>
        <translation>100 names for it are taken</translation>
    </message>
    <message>
        <source>%1 中不存在的文件夹之后有“..”，未使用该位置，设置未保存。</source>
        <translation>%1 has &apos;..&apos; after a folder that does not exist: it is not used and nothing is saved.</translation>
    </message>
    <message>
        <source>%1 可被其他账户写入（权限 %2），已移到 %3，未读取。如确为本账户所写：请先退出客户端，检查其内容，执行 chmod 600 后将其改回 %1。</source>
        <translation>%1 could be written by other accounts (mode %2): it was moved to %3 and not read. If you made it: quit the client, check it, run chmod 600 on it and rename it back to %1.</translation>
    </message>
    <message>
        <source>客户端文件夹中的以下项目是符号链接，客户端没有通过它们读取或写入，已将其移到一旁，并改用新文件：</source>
        <translation>These entries in the client&apos;s folder are symbolic links: the client neither read nor wrote through them, moved them aside and goes on with new files:</translation>
    </message>
    <message>
        <source>客户端文件夹中的以下项目不是客户端所用的类型（普通文件，log 为文件夹），客户端没有读取或写入它们，已将其移到一旁，并改用新的：</source>
        <translation>These entries in the client&apos;s folder are not of the kind the client uses (a plain file, a folder for log): the client neither read nor wrote them, moved them aside and goes on with new ones:</translation>
    </message>
    <message>
        <source>客户端文件夹中的以下文件还有其他名称（多个硬链接），客户端没有读取或写入它们，已将其移到一旁，并改用新文件：</source>
        <translation>These files in the client&apos;s folder have other names as well (more than one hard link): the client neither read nor wrote them, moved them aside and goes on with new files:</translation>
    </message>
    <message>
        <source>%1 经符号链接 %2（指向 %3）到达不存在的文件夹 %4，其后有“..”，未使用该位置，设置未保存。</source>
        <translation>%1 leads through the symbolic link %2 (to %3) to %4, a folder that does not exist, and &apos;..&apos; follows it: it is not used and nothing is saved.</translation>
    </message>
</context>
<context>
    <name>clientlock</name>
    <message>
        <source>%1（%2）无法移到一旁：%3。本次运行无法阻止另一个客户端同时使用这组客户端文件。</source>
        <translation>%1 (%2) cannot be moved aside: %3. This run cannot keep another client from using these client files at the same time.</translation>
    </message>
    <message>
        <source>%1 不能用作锁文件（%2）。本次运行无法阻止另一个客户端同时使用这组客户端文件。</source>
        <translation>%1 cannot be used as the lock file (%2). This run cannot keep another client from using these client files at the same time.</translation>
    </message>
</context>
<context>
    <name>configDialog</name>
    <message>
        <source>系统配置</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>时间配置</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>时区：</source>
        <translation>Time zone:</translation>
    </message>
    <message>
        <source>系统时间：</source>
        <translation>System time:</translation>
    </message>
    <message>
        <source>设置时间：</source>
        <translation>Set time:</translation>
    </message>
    <message>
        <source>启用NTP：</source>
        <translation>Enable NTP:</translation>
    </message>
    <message>
        <source>服务器地址：</source>
        <translation>Server address:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>软件升级、系统重启、恢复默认配置操作会重启设备。在设备重启期间，和设备的连接将中断</source>
        <translation>Upgrading, rebooting and restoring the defaults restart the device. The connection to the device is lost while it restarts.</translation>
    </message>
    <message>
        <source>设备升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>本地升级</source>
        <translation>Local upgrade</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>设备配置</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore defaults</translation>
    </message>
    <message>
        <source>恢复出厂</source>
        <translation>Factory reset</translation>
    </message>
    <message>
        <source>配置导入</source>
        <translation>Import configuration</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导出配置</source>
        <translation>Export configuration</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出日志</source>
        <translation>Export log</translation>
    </message>
    <message>
        <source>设备重启</source>
        <translation>Reboot</translation>
    </message>
    <message>
        <source>重启</source>
        <translation>Reboot</translation>
    </message>
    <message>
        <source>解锁</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>全部解锁</source>
        <translation>Unlock all</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>刷新速率</source>
        <translation>Refresh every</translation>
    </message>
    <message>
        <source>10s</source>
        <translation>10s</translation>
    </message>
    <message>
        <source>30s</source>
        <translation>30s</translation>
    </message>
    <message>
        <source>60s</source>
        <translation>60s</translation>
    </message>
    <message>
        <source>单端口防环路</source>
        <translation>Loop detection per port</translation>
    </message>
    <message>
        <source>开启检测</source>
        <translation>Start detection</translation>
    </message>
    <message>
        <source>关闭检测</source>
        <translation>Stop detection</translation>
    </message>
    <message>
        <source>端口隔离</source>
        <translation>Port isolation</translation>
    </message>
    <message>
        <source>全部端口一键隔离：</source>
        <translation>Isolate all ports:</translation>
    </message>
    <message>
        <source>延长模式</source>
        <translation>Extend mode</translation>
    </message>
    <message>
        <source>延长模式开关：</source>
        <translation>Extend mode:</translation>
    </message>
    <message>
        <source>端口配置</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Configure selected</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>清除动态MAC地址</source>
        <translation>Clear dynamic MAC addresses</translation>
    </message>
    <message>
        <source> 整机功率：</source>
        <translation> Total power:</translation>
    </message>
</context>
<context>
    <name>devTypeNames</name>
    <message>
        <source>未知设备</source>
        <translation>Unknown device</translation>
    </message>
    <message>
        <source>IPC</source>
        <translation>IPC</translation>
    </message>
    <message>
        <source>鱼眼IPC</source>
        <translation>Fisheye IPC</translation>
    </message>
    <message>
        <source>NVR</source>
        <translation>NVR</translation>
    </message>
    <message>
        <source>NVR备机</source>
        <translation>Standby NVR</translation>
    </message>
    <message>
        <source>DC</source>
        <translation>DC</translation>
    </message>
    <message>
        <source>EC</source>
        <translation>EC</translation>
    </message>
    <message>
        <source>DMC</source>
        <translation>DMC</translation>
    </message>
    <message>
        <source>经济型鱼眼IPC</source>
        <translation>Economy fisheye IPC</translation>
    </message>
    <message>
        <source>新型DMC</source>
        <translation>New DMC</translation>
    </message>
    <message>
        <source>VMS一体机</source>
        <translation>VMS appliance</translation>
    </message>
    <message>
        <source>行业NVR</source>
        <translation>Industry NVR</translation>
    </message>
    <message>
        <source>CVS</source>
        <translation>CVS</translation>
    </message>
    <message>
        <source>PTZ</source>
        <translation>PTZ</translation>
    </message>
    <message>
        <source>NVT</source>
        <translation>NVT</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>无法在 %1 打开日志：%2。本次运行不写日志。</source>
        <translation>The log could not be opened in %1: %2. This run keeps no log.</translation>
    </message>
    <message>
        <source>无法读取配置文件 %1：%2。本次运行未加载已保存的设备列表，客户端退出前也不会写入该文件。</source>
        <translation>The configuration file %1 cannot be read: %2. The saved switch list was not loaded in this run, and the client will not write to that file until it exits.</translation>
    </message>
    <message>
        <source>无法使用存放客户端文件的文件夹 %1：%2。本次运行不保存任何更改（设备列表、语言、拓扑图、日志）。</source>
        <translation>The folder for the client&apos;s files, %1, cannot be used: %2. Nothing is saved in this run (switch list, language, topology, log).</translation>
    </message>
    <message>
        <source>客户端已在运行，使用同一组客户端文件（进程 %1）。请使用该窗口，或先将其关闭。</source>
        <translation>The client is already running with these client files (process %1). Use its window, or close it first.</translation>
    </message>
    <message>
        <source>客户端已在运行，使用同一组客户端文件。请使用该窗口，或先将其关闭。</source>
        <translation>The client is already running with these client files. Use its window, or close it first.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>webDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>writecause</name>
    <message>
        <source>原因不明</source>
        <translation>The cause is not known</translation>
    </message>
    <message>
        <source>磁盘空间已满</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>该账户的磁盘配额已用完</source>
        <translation>The account&apos;s disk quota is used up</translation>
    </message>
    <message>
        <source>文件系统为只读</source>
        <translation>The file system is read-only</translation>
    </message>
    <message>
        <source>没有写入该位置的权限</source>
        <translation>No permission to write there</translation>
    </message>
    <message>
        <source>系统不允许此操作</source>
        <translation>The system does not permit the operation</translation>
    </message>
    <message>
        <source>磁盘读写出错</source>
        <translation>A disk input/output error</translation>
    </message>
    <message>
        <source>它正被占用（例如其上挂载了文件系统）</source>
        <translation>It is in use (for example, something is mounted on it)</translation>
    </message>
    <message>
        <source>它是一个文件夹</source>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>路径中的某一部分不是文件夹</source>
        <translation>A part of the path is not a folder</translation>
    </message>
    <message>
        <source>符号链接过多，或是一个不跟随的符号链接</source>
        <translation>Too many symbolic links, or a symbolic link that is not followed</translation>
    </message>
    <message>
        <source>该名称已被占用</source>
        <translation>The name is already taken</translation>
    </message>
    <message>
        <source>系统错误 %1</source>
        <translation>system error %1</translation>
    </message>
</context>
</TS>
