<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>AlarmTable</name>
    <message>
        <source>端口down</source>
        <translation>端口down</translation>
    </message>
    <message>
        <source>端口up</source>
        <translation>端口up</translation>
    </message>
    <message>
        <source>端口环路阻塞</source>
        <translation>端口环路阻塞</translation>
    </message>
    <message>
        <source>端口环路阻塞恢复</source>
        <translation>端口环路阻塞恢复</translation>
    </message>
    <message>
        <source>未知类型</source>
        <translation>未知类型</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>通知</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>严重</source>
        <translation>严重</translation>
    </message>
    <message>
        <source>致命</source>
        <translation>致命</translation>
    </message>
    <message>
        <source>未知级别</source>
        <translation>未知级别</translation>
    </message>
</context>
<context>
    <name>CAlarmDock</name>
    <message>
        <source>  序号</source>
        <translation>  序号</translation>
    </message>
    <message>
        <source> 事件源</source>
        <translation> 事件源</translation>
    </message>
    <message>
        <source> 事件类型</source>
        <translation> 事件类型</translation>
    </message>
    <message>
        <source> 事件级别</source>
        <translation> 事件级别</translation>
    </message>
    <message>
        <source> 事件时间</source>
        <translation> 事件时间</translation>
    </message>
    <message>
        <source> 描述</source>
        <translation> 描述</translation>
    </message>
    <message>
        <source>暂无数据</source>
        <translation>暂无数据</translation>
    </message>
</context>
<context>
    <name>CAlarmPage</name>
    <message>
        <source> 序号</source>
        <translation> 序号</translation>
    </message>
    <message>
        <source> 事件源</source>
        <translation> 事件源</translation>
    </message>
    <message>
        <source> 事件类型</source>
        <translation> 事件类型</translation>
    </message>
    <message>
        <source> 事件级别</source>
        <translation> 事件级别</translation>
    </message>
    <message>
        <source> 事件时间</source>
        <translation> 事件时间</translation>
    </message>
    <message>
        <source> 描述</source>
        <translation> 描述</translation>
    </message>
    <message>
        <source>全部删除</source>
        <translation>全部删除</translation>
    </message>
    <message>
        <source>请输入</source>
        <translation>请输入</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>当前没有可删除的告警!</source>
        <translation>当前没有可删除的告警!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>告警清空后将不可恢复，确定清空告警吗？</source>
        <translation>告警清空后将不可恢复，确定清空告警吗？</translation>
    </message>
</context>
<context>
    <name>LoadingDialog</name>
    <message>
        <source>取消</source>
        <translation>取消</translation>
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
        <translation>轻管理交换机</translation>
    </message>
    <message>
        <source>网络拓扑图</source>
        <translation>网络拓扑图</translation>
    </message>
    <message>
        <source>设备管理</source>
        <translation>设备管理</translation>
    </message>
    <message>
        <source>告警管理</source>
        <translation>告警管理</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>导入配置</source>
        <translation>导入配置</translation>
    </message>
    <message>
        <source>导出配置</source>
        <translation>导出配置</translation>
    </message>
    <message>
        <source>English (US)</source>
        <translation>English (US)</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>所选语言与当前客户端语言相同，无需切换</source>
        <translation>所选语言与当前客户端语言相同，无需切换</translation>
    </message>
    <message>
        <source>未知语言选项</source>
        <translation>未知语言选项</translation>
    </message>
    <message>
        <source>告警接收未启动：端口 8091 不可用，收不到交换机告警</source>
        <translation>告警接收未启动：端口 8091 不可用，收不到交换机告警</translation>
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
        <translation>标题</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>ResultCode</name>
    <message>
        <source>成功</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>操作失败</source>
        <translation>操作失败</translation>
    </message>
    <message>
        <source>参数错误或应答无法解析</source>
        <translation>参数错误或应答无法解析</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>网络错误</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>未登录</translation>
    </message>
    <message>
        <source>用户名或密码错误</source>
        <translation>用户名或密码错误</translation>
    </message>
    <message>
        <source>本机地址已被交换机锁定</source>
        <translation>本机地址已被交换机锁定</translation>
    </message>
    <message>
        <source>认证信息已更新</source>
        <translation>认证信息已更新</translation>
    </message>
    <message>
        <source>认证信息已过期</source>
        <translation>认证信息已过期</translation>
    </message>
    <message>
        <source>VLAN ID已存在</source>
        <translation>VLAN ID已存在</translation>
    </message>
    <message>
        <source>文件不存在或无法写入</source>
        <translation>文件不存在或无法写入</translation>
    </message>
    <message>
        <source>禁止关闭所有端口!</source>
        <translation>禁止关闭所有端口!</translation>
    </message>
    <message>
        <source>文件无法读取</source>
        <translation>文件无法读取</translation>
    </message>
    <message>
        <source>文件不是zip压缩包</source>
        <translation>文件不是zip压缩包</translation>
    </message>
    <message>
        <source>压缩包中没有配置文件</source>
        <translation>压缩包中没有配置文件</translation>
    </message>
    <message>
        <source>配置文件无法替换</source>
        <translation>配置文件无法替换</translation>
    </message>
    <message>
        <source>设备已添加</source>
        <translation>设备已添加</translation>
    </message>
    <message>
        <source>设备列表为空</source>
        <translation>设备列表为空</translation>
    </message>
    <message>
        <source>该地址上是另一台设备</source>
        <translation>该地址上是另一台设备</translation>
    </message>
    <message>
        <source>未知错误[%1]</source>
        <translation>未知错误[%1]</translation>
    </message>
</context>
</TS>
