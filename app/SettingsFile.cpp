#include "app/SettingsFile.h"

#include "app/SettingRecord.h"
#include "platform/DataFolder.h"
#include "platform/FileSize.h"
#include "platform/NameCodec.h"
#include "platform/ProgramPaths.h"
#include "platform/XdgFolders.h"
#include "support/TextHelpers.h"

namespace {

struct OptionKey {
    const char16_t* key;
    int32_t SettingRecord::*field;
    int32_t fallback;
};

// File order of the eight options, with their defaults.
const OptionKey kOptions[] = {
    {u"OPEN", &SettingRecord::openTree, 0},     {u"ADDD", &SettingRecord::addDate, 1},
    {u"ADDT", &SettingRecord::addTime, 0},      {u"AUTO", &SettingRecord::autoRun, 0},
    {u"MEMO", &SettingRecord::notifyDone, 1},   {u"HIDE", &SettingRecord::hideOnRun, 0},
    {u"BACK", &SettingRecord::backWhenDone, 1}, {u"QUIT", &SettingRecord::quitWhenDone, 0},
};

// Far above the 52 lines the program writes, even with every folder at the longest path; a
// larger file is no settings file and would only stall the start.
constexpr int64_t kLargestSettingsFile = 1 << 20;

Text SlotKey(int32_t slot) {
    return FormatText(u"SURVEY%d", {slot});
}
Text RowKey(int32_t slot, int32_t row) {
    return FormatText(u"SURVEY%d%d", {slot, row});
}

} // namespace

Text ProgramBasePath() {
    std::string exe = ExecutablePath();
    const size_t slash = exe.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : exe.substr(0, slash);
    const size_t dot = exe.rfind('.');
    // Only a dot inside the file name, not at its start, begins an extension.
    if (dot != std::string::npos && slash != std::string::npos && dot > slash + 1) exe.resize(dot);
    if (!exe.empty() && CanKeepFilesBesideProgram(folder.empty() ? "/" : folder))
        return BytesToText(exe);
    const std::string config = XdgBaseFolder(XdgFolder::Config);
    if (config.empty()) return BytesToText(exe);
    const std::string own = config + "/volumetra";
    MakeDataFolders(own);
    return BytesToText(own + "/volumetra");
}

void LoadSettings(const Text& basePath, const std::vector<Text>& arguments, int32_t cpuCount,
                  SettingRecord& s) {
    s.basePath = basePath;
    const Text file = basePath + u"_set.txt";
    s.FilePath = file;
    if (FileSizeOf(TextToBytes(file)) <= kLargestSettingsFile)
        s.LoadFromFile(file);
    else
        s.Clear();
    s.paramList.Clear();
    for (const Text& argument : arguments) s.paramList.Add(UpperText(argument));

    s.left = s.IntValueOf(u"LEFT", 4);
    s.top = s.IntValueOf(u"TOP", 4);
    s.htmlPath = s.ValueOf(u"PATH");
    for (const OptionKey& option : kOptions)
        s.*option.field = s.IntValueOf(option.key, option.fallback);

    for (int32_t slot = 1; slot <= 4; ++slot) {
        const int32_t v = s.IntValueOf(SlotKey(slot), 0);
        // A negative choice names no processor: it runs anywhere, like 0.
        s.cpuChoice[slot] = v > cpuCount || v < 0 ? 0 : v;
        for (int32_t row = 1; row <= 8; ++row)
            s.surveyPath[slot][row] = s.ValueOf(RowKey(slot, row));
    }
}

void SaveSettings(SettingRecord& s) {
    s.Clear();
    s.SetIntValue(u"LEFT", s.left);
    s.SetIntValue(u"TOP", s.top);
    s.Add(Text());
    s.SetValue(u"PATH", s.htmlPath);
    for (const OptionKey& option : kOptions)
        s.SetIntValue(option.key, s.*option.field != 0 ? 1 : 0);
    for (int32_t slot = 1; slot <= 4; ++slot) {
        s.Add(Text());
        s.SetIntValue(SlotKey(slot), s.cpuChoice[slot]);
        for (int32_t row = 1; row <= 8; ++row)
            s.SetValue(RowKey(slot, row), s.surveyPath[slot][row]);
    }
    s.Save(); // to the FilePath the load set
}
