// The INI layer on arbitrary file content: reads of keys that are there and keys that are not,
// then one WriteString. Input: section, zero byte, key, zero byte, value, zero byte, then the
// file's content (zero bytes allowed); an input with fewer than three zero bytes is all content
// and writes Password of [SysOption].
// Checked: the read operations agree with each other; names match without regard to ASCII case;
// after the write the key reads back as written, every other key reads as before, and the file
// changed in one place only.

#include "fuzz/FuzzSupport.h"
#include "platform/IniFile.h"
#include "platform/StrToInt.h"

#include <algorithm>

namespace {

struct TProbe {
    std::string section, key;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

char FlipCase(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}

std::string FlipCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return FlipCase(c); });
    return s;
}

bool SameText(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FlipCase(a[i]) != b[i])
            return false;
    return true;
}

// Lines split at LF, with the CRs before each line end dropped and no empty piece after a last
// line end.
std::vector<std::string> Lines(const std::string &content)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = content.size();
        std::string line = content.substr(start, end - start);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void AddUnique(std::vector<std::string> &names, const std::string &name)
{
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// Names for probing: the section and key given and the first other ones in the content.
void NamesIn(const std::string &content, std::vector<std::string> &sections, std::vector<std::string> &keys)
{
    for (const std::string &line : Lines(content)) {
        const std::string t = Trimmed(line);
        const std::size_t close = t.find(']');
        if (!t.empty() && t.front() == '[' && close != std::string::npos) {
            if (sections.size() < 2)
                AddUnique(sections, Trimmed(t.substr(1, close - 1)));
        } else if (const std::size_t eq = line.find('='); eq != std::string::npos && keys.size() < 2) {
            AddUnique(keys, Trimmed(line.substr(0, eq)));
        }
    }
}

// What a probe reads: its value, or a text no value holds when the key is missing.
std::string Read(const platform::TIniFile &ini, const TProbe &probe)
{
    return ini.ReadString(probe.section, probe.key, "\x01 missing");
}

// A name and value that WriteString stores as one "key=value" line which reads back unchanged.
bool Plain(const std::string &section, const std::string &key, const std::string &value)
{
    const auto noLineEnd = [](const std::string &s) { return s.find_first_of("\r\n") == std::string::npos; };
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return noLineEnd(section) && noLineEnd(key) && noLineEnd(value) && section.find(']') == std::string::npos &&
           key.find('=') == std::string::npos && (key.empty() || key.front() != '[') && Trimmed(section) == section &&
           Trimmed(key) == key && Trimmed(value) == value && !quoted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::string section = "SysOption", key = "Password", value = "fuzz", content = input;
    const std::size_t z1 = input.find('\0');
    const std::size_t z2 = z1 == std::string::npos ? z1 : input.find('\0', z1 + 1);
    const std::size_t z3 = z2 == std::string::npos ? z2 : input.find('\0', z2 + 1);
    if (z3 != std::string::npos) {
        section = input.substr(0, z1);
        key = input.substr(z1 + 1, z2 - z1 - 1);
        value = input.substr(z2 + 1, z3 - z2 - 1);
        content = input.substr(z3 + 1);
    }

    const std::string fileName = fuzzing::ScratchDir().File("Option.ini");
    testing_support::WriteFile(fileName, content);
    platform::TIniFile ini(fileName);

    std::vector<std::string> sections{section}, keys{key};
    NamesIn(content, sections, keys);
    std::vector<TProbe> probes;
    for (const std::string &s : sections)
        for (const std::string &k : keys)
            probes.push_back({s, k});

    std::vector<std::string> before;
    for (const TProbe &probe : probes)
        before.push_back(Read(ini, probe));

    // The reads agree with each other, and names match whatever their letter case.
    for (std::size_t i = 0; i < probes.size() && i < 2; ++i) {
        const TProbe &p = probes[i];
        const bool exists = ini.ValueExists(p.section, p.key);
        const std::string text = ini.ReadString(p.section, p.key, "");
        FUZZ_CHECK(exists || ini.ReadString(p.section, p.key, "other") == "other",
                   "a missing key did not read as the default");
        FUZZ_CHECK(!exists || text == before[i], "a key read differently with another default");
        FUZZ_CHECK(text.find('\n') == std::string::npos, "a value holds a line end");
        const std::int32_t number = ini.ReadInteger(p.section, p.key, 12345);
        FUZZ_CHECK(number == platform::StrToIntDef(text, 12345), "ReadInteger disagrees with ReadString");
        FUZZ_CHECK(ini.ReadBool(p.section, p.key, true) == (ini.ReadInteger(p.section, p.key, 1) != 0),
                   "ReadBool disagrees with ReadInteger");
        FUZZ_CHECK(Read(ini, {FlipCase(p.section), FlipCase(p.key)}) == before[i],
                   "a name in other letter case reads differently");
    }

    try {
        ini.WriteString(section, key, value);
    } catch (const platform::EIniFileError &e) {
        fuzzing::Fail("the write succeeds", __FILE__, __LINE__, e.what());
    }
    FUZZ_CHECK(!testing_support::FileExists(fileName + ".tmp~"), "the write left its temporary file");
    if (!Plain(section, key, value))
        return 0;

    for (std::size_t i = 0; i < probes.size(); ++i) {
        const std::string after = Read(ini, probes[i]);
        if (SameText(probes[i].section, section) && SameText(probes[i].key, key))
            FUZZ_CHECK(after == value, "the key written reads back as '" + after + "'");
        else
            FUZZ_CHECK(after == before[i],
                       "writing one key changed another: [" + probes[i].section + "] " + probes[i].key);
    }

    // The file changed in one place: at most one old line replaced, and the new lines there are
    // the key's line and possibly its section's header.
    const std::vector<std::string> oldLines = Lines(content), newLines = Lines(testing_support::ReadFile(fileName));
    std::size_t prefix = 0;
    while (prefix < oldLines.size() && prefix < newLines.size() && oldLines[prefix] == newLines[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix &&
           oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix])
        ++suffix;
    const std::size_t removed = oldLines.size() - prefix - suffix, added = newLines.size() - prefix - suffix;
    if (removed == 0 && added == 0)
        return 0; // the key's line was already what was written
    FUZZ_CHECK(removed <= 1 && added >= 1 && added <= 2,
               "the write changed " + std::to_string(removed) + " lines into " + std::to_string(added));
    const std::string entry = key + "=" + value;
    FUZZ_CHECK(std::find(newLines.begin() + static_cast<long>(prefix),
                         newLines.begin() + static_cast<long>(prefix + added),
                         entry) != newLines.begin() + static_cast<long>(prefix + added),
               "the changed lines do not hold " + entry);
    return 0;
}
