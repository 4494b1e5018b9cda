// SPDX-License-Identifier: GPL-2.0-or-later
// Every text that Tirrel shows. All are Simplified Chinese; the program has no
// other language. The file is UTF-8 and is compiled as such.
#pragma once

// Caption of Form1.
constexpr const wchar_t* kFormCaption = L"Tirrel,防跳出程序";

// Captions of the buttons and check boxes.
constexpr const wchar_t* kCommand1Caption = L"启动游戏";
constexpr const wchar_t* kCheck1Caption = L"屏蔽动画(默认开)";
constexpr const wchar_t* kCommand2Caption = L"动画提取工具";
constexpr const wchar_t* kCommand3Caption = L"动画播放工具";
constexpr const wchar_t* kCheck3Caption = L"游戏加速成功后关闭本程序";
constexpr const wchar_t* kCommand4Caption = L"关于Tirrel";

// The special note, with its three leading blanks and the run of fourteen
// blanks before its second sentence.
constexpr const wchar_t* kLabel1Caption =
    L"   "
    L"特别说明:"
    L"本程序仅用于解决显卡配置低导致游戏卡、播放动画跳出游戏等问题。对于配置足够的玩家不推荐使用,"
    L"以免造成游戏画质下降影响到游戏体验！              "
    L"提供仙剑4动画提取器和播放器打包下载，以弥补因配置太低而不能看游戏动画的遗憾...";
// The usage instructions, one caption without line breaks.
constexpr const wchar_t* kLabel2Caption =
    L"使用方法:★⒈将本程序放到游戏安装目录 ★⒉运行游戏安装目录下的Config.exe "
    L"设置分辨率：800×600(窗口),垂直同步:关 "
    L"。开始新的游戏后,把\"系统设定\"中的\"可视距离\"设置为:近 "
    L"★⒊遇到过场动画就跳出游戏的玩家请选择\"屏蔽动画\"，以后游戏中遇到动画黑屏多按几次按Esc键就可以"
    L"跳过了 "
    L"★⒋本程序以降低游戏画质为代价，对于显存低的显卡可明显提升游戏流畅度(提升游戏帧数80%-130%)。";

// Messages of the start button.
// Blocking asked for in the launcher folder, but Videob.cpk is missing.
constexpr const wchar_t* kM1 =
    L"你必须最大化安装游戏才能开启“屏蔽动画”功能！“屏蔽动画”将功能已经关闭！";
// sets.exe missing, game in the launcher folder; the program ends.
constexpr const wchar_t* kM2 = L"运行错误！“sets.exe”文件丢失？";
// PAL4.exe missing in the launcher folder; the open-file dialog follows.
constexpr const wchar_t* kM3 = L"没找到“PAL4.exe”！请选择仙剑4游戏启动程序:";
// Blocking asked for in a picked folder, but Videob.cpk is missing.
constexpr const wchar_t* kM4 = L"你必须最大化安装游戏才能开启“屏蔽动画”功能！";
// The open-file dialog returned no file.
constexpr const wchar_t* kM5 =
    L"没有找到PAL4.exe游戏启动程序吗?它就在游戏安装目录,如果启动文件不是PAL4.exe,请重命名为PAL4."
    L"exe";
// sets.exe missing, game in a picked folder; the start goes on.
constexpr const wchar_t* kM6 = L"运行错误！sets.exe文件丢失？";

// Filter of the open-file dialog, "description|pattern".
constexpr const wchar_t* kOpenFilter = L"仙剑4启动程序(PAL4.exe)|PAL4.exe";

// Results of the display watch.
// Success: the new caption of Command1 and of the window.
constexpr const wchar_t* kS1 = L">加速成功>>";
// The colour depth is wrong five seconds after the game window appeared.
constexpr const wchar_t* kF1 = L"显示加速失败！请退出游戏后再次启动本程序，重试一次..";
// The system refused the display mode; "{0}" stands for why (one of the
// texts below). The program ends after it, as after F1.
constexpr const wchar_t* kModeChangeFailed =
    L"无法把显示模式切换为800×600、16位色（{0}）！显示加速失败，请退出游戏后再次启动本程序，重试一次..";
constexpr const wchar_t* kModeBadMode = L"显卡或显示器不支持这个显示模式";
constexpr const wchar_t* kModeDriverFailed = L"显卡驱动无法切换到这个显示模式";
constexpr const wchar_t* kModeNeedsRestart = L"必须重新启动电脑才能切换";
// "{0}" stands for the system's code.
constexpr const wchar_t* kModeRefused = L"系统拒绝了切换，错误代码{0}";
// The game window never appeared.
constexpr const wchar_t* kGiveUp = L"游戏启动失败！请再次启动本程序,重试一次..";

// The tool buttons.
constexpr const wchar_t* kNoVarkel = L"找不到“varkel4.exe”！";
constexpr const wchar_t* kNoRadvideo = L"找不到“radvideo.exe”！";
constexpr const wchar_t* kAbout = L"游戏愉快^_^(by Oskren)";

// The game's archives could not be swapped. "{0}" stands for the path of the
// file at fault, "{1}" for one that could not be put back, "{2}" and "{3}" for
// the reasons of each (one of the texts below, or nothing when the system
// gave no reason the player can act on). A block that changed nothing, or was
// undone, leaves the game to start with its animations.
constexpr const wchar_t* kBlockMissing =
    L"无法屏蔽动画：找不到“{0}”！游戏文件没有改动，游戏将在不屏蔽动画的情况下启动。";
constexpr const wchar_t* kBlockInTheWay =
    L"无法屏蔽动画：“{0}”已经存在！游戏文件没有改动，游戏将在不屏蔽动画的情况下启动。";
constexpr const wchar_t* kBlockUndone =
    L"无法屏蔽动画：“{0}”无法修改{2}！游戏文件已恢复原样，游戏将在不屏蔽动画的情况下启动。";
constexpr const wchar_t* kBlockNotUndone =
    L"无法屏蔽动画：“{0}”无法修改{2}，“{1}”也无法恢复原样{3}！请检查游戏的gamedata文件夹。";
constexpr const wchar_t* kUnblockMissing = L"无法恢复动画：找不到“{0}”！游戏文件没有改动。";
constexpr const wchar_t* kUnblockUndone = L"无法恢复动画：“{0}”无法修改{2}！游戏文件已恢复原样。";
constexpr const wchar_t* kUnblockNotUndone =
    L"无法恢复动画：“{0}”无法修改{2}，“{1}”也无法恢复原样{3}！请检查游戏的gamedata文件夹。";

// Unblock found an archive that is not the launcher's copy of database.cpk
// (a repair or an update of the game wrote it after the block): it is kept,
// and so is the archive from before the block, under a new name. "{0}" stands
// for the archive's path, "{1}" for the old one's new path.
constexpr const wchar_t* kUnblockKept =
    L"恢复动画时发现“{0}”已经不是本程序放入的副本（可能是游戏修复或更新后写入的新文件），"
    L"本程序保留了它，没有删除。屏蔽动画前备份的旧文件也没有删除，已改名为“{1}”。";

// Why a file could not be changed, put right after "无法修改". The file is
// open in another program, most likely the game: it has to be quit first.
constexpr const wchar_t* kCauseInUse = L"（文件正被其他程序使用，可能游戏还在运行，请先退出游戏）";
// "{0}" stands for the folder's path.
constexpr const wchar_t* kCauseFolderInTheWay = L"（有一个名为“{0}”的文件夹挡住了它）";
// A hidden or system file of that name: "{0}" stands for its path.
constexpr const wchar_t* kCauseFileInTheWay = L"（已经有一个名为“{0}”的文件挡住了它）";
constexpr const wchar_t* kCauseAccessDenied = L"（拒绝访问）";
constexpr const wchar_t* kCauseDiskFull = L"（磁盘已满）";
