// What can be checked of the diagnostics script without Windows: it is
// compiled in byte for byte, takes the agreed parameters, only reads, and
// runs curl and netsh with exactly the agreed arguments.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "network/diagnostics.h"
#include "support/build_settings.h"
#include "support/regex.h"
#include "support/utf8.h"

namespace lumivane {
namespace {

// Read from the source tree once, before the tests run. The first test makes sure it is not empty.
const std::string kSource = testing::read_bytes(LUMIVANE_SOURCE_DIR "/src/network/diagnostics.ps1");

// Splits at CRLF alone. Text after the last CRLF is dropped, so "a\r\nb" gives just "a", and
// callers pass text that ends with a complete line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The search goes on one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The code without comments and without the contents of quoted strings.
std::string code_only(const std::string& script) {
  // Lines are joined with a bare line feed, so the result must not be given to lines_of, which
  // looks for CRLF.
  std::string out;
  for (const std::string& line : lines_of(script)) {
    // Starts afresh on each line, so a string is taken to end on the line where it began.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quote != 0) {
        // In PowerShell a backtick before a double quote makes it part of the string.
        // Single-quoted strings have no such escape.
        if (c == quote && !(quote == '"' && i > 0 && line[i - 1] == '`')) quote = 0;
        continue;
      }
      // Reached outside quotes only, so a # within a string does not cut the line short.
      if (c == '#') break;
      if (c == '\'' || c == '"') quote = c;
      // The opening quote is kept while the contents and the closing quote are dropped: 'a b' + $x
      // becomes ' + $x.
      out += c;
    }
    out += '\n';
  }
  return out;
}

TEST(DiagnosticsScript, IsCompiledInByteForByteAsUtf8WithCrlf) {
  ASSERT_FALSE(kSource.empty());
  EXPECT_EQ(embedded_diagnostics_script(), kSource);
  EXPECT_FALSE(kSource.starts_with("\xEF\xBB\xBF"));
  EXPECT_TRUE(is_utf8(kSource));
  // Equal counts mean that each line feed belongs to a CRLF. The next line says the same of each
  // carriage return, so no line ending is mixed.
  EXPECT_EQ(count(kSource, "\n"), count(kSource, "\r\n"));
  EXPECT_EQ(count(kSource, "\r"), count(kSource, "\r\n"));
  EXPECT_TRUE(kSource.ends_with("\r\n"));

  // The run fills in the relay's default address and changes nothing else.
  std::string expected = kSource;
  const std::string token = "@LUMIVANE_DEFAULT_API_BASE_URL@";
  // With exactly one token, replacing the first one found replaces them all.
  ASSERT_EQ(count(kSource, token), 1u);
  expected.replace(expected.find(token), token.size(), LUMIVANE_DEFAULT_API_BASE_URL);
  EXPECT_EQ(diagnostics_script(), expected);
}

TEST(DiagnosticsScript, TakesTheAgreedParameters) {
  const std::string block =
      "param(\r\n"
      "  [string]$BaseUrl = '@LUMIVANE_DEFAULT_API_BASE_URL@',\r\n"
      "  [string]$ConfigPath = '',\r\n"
      "  [switch]$LibraryOnly\r\n"
      ")\r\n";
  // This also keeps the functions of the script from having a param block spelled the same way.
  ASSERT_EQ(count(kSource, "param("), 1u);
  EXPECT_NE(kSource.find(block), std::string::npos);
  // Nothing but comments before it, so PowerShell binds it to the script.
  for (const std::string& line : lines_of(kSource.substr(0, kSource.find(block)))) {
    EXPECT_TRUE(line.starts_with("#")) << line;
  }
  // With -LibraryOnly it stops after defining its functions: before that
  // line only settings and function definitions stand at the top level.
  const std::string stop = "if ($LibraryOnly) { return }\r\n";
  // The line must occur once, or the cut below would not be the one place where the script stops.
  ASSERT_EQ(count(kSource, stop), 1u);
  for (const std::string& line : lines_of(kSource.substr(0, kSource.find(stop)))) {
    // Indented lines belong to a body or to the parameter block, and a closing brace ends one, so
    // just the unindented statements are judged.
    if (line.empty() || line.starts_with(" ") || line.starts_with("#") || line.starts_with("}")) continue;
    const bool allowed = line.starts_with("function ") || line.starts_with("param(") || line == ")" ||
                         line == "$ErrorActionPreference = 'Stop'" ||
                         line == "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding($false)";
    EXPECT_TRUE(allowed) << line;
  }
}

TEST(DiagnosticsScript, OnlyReads) {
  // Strings and comments are taken out first, so a command named in a message does not count as a
  // call.
  const std::string code = code_only(kSource);
  std::set<std::string> own_functions;
  for (const std::string& line : lines_of(kSource)) {
    // "function " is 9 characters long and the name runs to the bracket: "function Get-X($a)"
    // gives "Get-X".
    if (line.starts_with("function ")) own_functions.insert(line.substr(9, line.find('(') - 9));
  }
  // A list of what is allowed, not of what is forbidden: a command new to the script fails the
  // test until it is added here.
  const std::set<std::string> read_only = {
      "ConvertTo-Json", "ForEach-Object", "Get-AppxPackage", "Get-ChildItem", "Get-Command", "Get-Item",
      "Get-ItemProperty", "Join-Path", "New-Object", "Select-Object", "Sort-Object", "Test-Path", "Where-Object"};
  // Matches names of the form Verb-Noun with both parts capitalised, such as Get-Item. A name
  // written in lower case is not matched.
  auto command = Regex::compile(R"(\b[A-Z][A-Za-z]+-[A-Z][A-Za-z]+\b)");
  ASSERT_TRUE(command);
  auto matches = command->find_all(code);
  ASSERT_TRUE(matches);
  std::set<std::string> used;
  for (const auto& match : *matches) used.insert(std::string(*match.group(code, 0)));
  // Shows that the pattern finds something. An empty set would pass the loop below without
  // checking anything.
  EXPECT_TRUE(used.contains("Get-ItemProperty"));
  for (const std::string& name : used) {
    EXPECT_TRUE(read_only.contains(name) || own_functions.contains(name)) << name << " may write";
  }
  // The script's own functions are let through above by name, so their names are held to a rule of
  // their own.
  for (const std::string& name : own_functions) {
    EXPECT_FALSE(name.starts_with("Set-") || name.starts_with("Remove-") || name.starts_with("New-")) << name;
  }
  // No redirection into files, no environment or registry writes, no file
  // writes through .NET, no evaluation of text.
  EXPECT_EQ(code.find('>'), std::string::npos);
  // These are fragments, searched for anywhere in the code, so "Set-" also bars longer names that
  // contain it. The search minds upper and lower case.
  for (const char* banned : {"SetEnvironmentVariable", "SetValue", "CreateSubKey", "DeleteSubKey", "DeleteValue",
                             "WriteAll", "AppendAll", "File]::Create", "File]::Delete", "File]::Move", "File]::Copy",
                             "File]::Open", "StreamWriter", "FileStream", "iex", "Invoke-", "Start-Process",
                             "Set-", "Remove-", "Out-File", "Add-Content", "Set-Content"}) {
    EXPECT_EQ(code.find(banned), std::string::npos) << banned;
  }
  // Matches an assignment such as $env:X = 'a', but not a read such as $env:SystemRoot followed by
  // something other than an equals sign.
  auto env_assignment = Regex::compile(R"(\$env:\w+\s*=[^=])");
  ASSERT_TRUE(env_assignment);
  auto assignments = env_assignment->find_all(code);
  ASSERT_TRUE(assignments);
  EXPECT_TRUE(assignments->empty());
}

TEST(DiagnosticsScript, RunsCurlAndNetshWithExactlyTheAgreedArguments) {
  // The whole line is compared, so adding, dropping or moving one argument fails. The -q has to
  // stay first, as curl skips its configuration file only when that option leads.
  const std::string curl_arguments =
      "  $curlArguments = @('-q', '--connect-timeout', '4', '--max-time', '6', '-sS', '-o', 'NUL', '-w', "
      "'%{http_code}|%{remote_ip}|%{time_namelookup}|%{time_connect}|%{time_appconnect}|%{time_starttransfer}|"
      "%{time_total}')\r\n";
  // The two probes differ in --noproxy '*' alone: the first goes straight to the target, the
  // second uses whatever proxy curl finds for itself.
  const std::string probes =
      "  $probes = @(\r\n"
      "    @{ Name = '直连 HTTPS'; Arguments = $curlArguments + @('--noproxy', '*', $target) },\r\n"
      "    @{ Name = 'curl 默认连接'; Arguments = $curlArguments + @($target) }\r\n"
      "  )\r\n";
  EXPECT_EQ(count(kSource, curl_arguments), 1u);
  EXPECT_EQ(count(kSource, probes), 1u);
  EXPECT_EQ(count(kSource, "  $curl = Join-Path $env:SystemRoot 'System32\\curl.exe'\r\n"), 1u);
  EXPECT_EQ(count(kSource, "Get-BoundedRun $curl $probe.Arguments 8"), 1u);
  // The two places are the assignment and the run. The space after the name keeps $curlArguments
  // out of the count, and a third use would fail.
  EXPECT_EQ(count(kSource, "$curl "), 2u);

  EXPECT_EQ(count(kSource, "  $netsh = Join-Path $env:SystemRoot 'System32\\netsh.exe'\r\n"), 1u);
  EXPECT_EQ(count(kSource, "  $winhttp = Get-BoundedRun $netsh @('winhttp', 'show', 'proxy') 4\r\n"), 1u);
  // Again the assignment and one run, so netsh is not started with any other arguments.
  EXPECT_EQ(count(kSource, "$netsh"), 2u);
  // Searched in the full source, because these words would stand in quotes and code_only removes
  // what is quoted.
  for (const char* verb : {"'set'", "'reset'", "'import'", "'add'", "'delete'"}) {
    EXPECT_EQ(kSource.find(verb), std::string::npos) << verb;
  }
  // Every program runs through the one bounded runner, never a shell.
  const std::string code = code_only(kSource);
  // One place that starts a process means that the limits of the runner hold for both programs.
  EXPECT_EQ(count(code, "Process]::Start("), 1u);
  EXPECT_EQ(count(code, "UseShellExecute = $false"), 1u);
  // The full source is searched, so even a comment or a message with one of these texts fails. The
  // last one is the call operator applied to a variable.
  for (const char* shell : {"cmd.exe", "cmd /c", "powershell -c", "& $"}) {
    EXPECT_EQ(kSource.find(shell), std::string::npos) << shell;
  }
}

}  // namespace
}  // namespace lumivane
