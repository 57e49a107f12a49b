# Lumivane diagnostics: reads the network and proxy settings that decide
# whether Codex reaches the relay, and where the Codex runtime is. It changes
# no setting, writes no file and never loads the Codex .env file.
param(
  [string]$BaseUrl = '@LUMIVANE_DEFAULT_API_BASE_URL@',
  [string]$ConfigPath = '',
  [switch]$LibraryOnly
)

$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding($false)

function Record-Check([string]$Name, [string]$Status, [string]$Detail) {
  $script:Checks.Add([pscustomobject][ordered]@{ name = $Name; status = $Status; detail = $Detail })
}

# Proxy definitions in a text: name in upper case, the rest of the line trimmed.
function Get-ProxyDefinitions([string]$Text) {
  $definitions = New-Object System.Collections.Generic.List[object]
  foreach ($line in ($Text -split "`r?`n")) {
    $match = [regex]::Match($line, '^\s*(?:export\s+)?(HTTP_PROXY|HTTPS_PROXY|ALL_PROXY|NO_PROXY)\s*=(.*)$', 'IgnoreCase')
    if ($match.Success) {
      $definitions.Add([pscustomobject]@{ Name = $match.Groups[1].Value.ToUpperInvariant(); Value = $match.Groups[2].Value.Trim() })
    }
  }
  return ,$definitions
}

# The port of a proxy value that points at this machine, else $null.
function Get-LoopbackPort([string]$Value) {
  $bare = $Value.Trim().Trim([char[]]@('"', "'"))
  $match = [regex]::Match($bare, '^(?:(?:https?|socks5h?)://)?(?:127\.0\.0\.1|localhost|\[::1\]):([0-9]{1,5})/?$', 'IgnoreCase')
  if (-not $match.Success) { return $null }
  $port = [int]$match.Groups[1].Value
  if ($port -lt 1 -or $port -gt 65535) { return $null }
  return $port
}

function Test-LoopbackPort([string]$Value, [int]$Port) {
  $addresses = @('127.0.0.1')
  if ($Value -match 'localhost') { $addresses = @('127.0.0.1', '::1') }
  elseif ($Value.Contains('[::1]')) { $addresses = @('::1') }
  foreach ($address in $addresses) {
    $client = $null
    try {
      $ip = [System.Net.IPAddress]::Parse($address)
      $client = New-Object System.Net.Sockets.TcpClient($ip.AddressFamily)
      $attempt = $client.ConnectAsync($ip, $Port)
      if ($attempt.Wait(350) -and $client.Connected) { return $true }
    } catch {
    } finally {
      if ($null -ne $client) { $client.Close() }
    }
  }
  return $false
}

# Each distinct value is connected to at most once, whichever source named it.
function Get-LoopbackResult([string]$Value, [int]$Port) {
  $key = $Value.Trim()
  if (-not $script:LoopbackCache.ContainsKey($key)) {
    $script:LoopbackCache[$key] = Test-LoopbackPort $Value $Port
  }
  return $script:LoopbackCache[$key]
}

# A value as the report shows it: credentials and keys replaced by REDACTED.
function Format-DisplayValue([string]$Value) {
  $shown = [regex]::Replace($Value, '://[^/@\s]+@', '://REDACTED@', 'IgnoreCase')
  $shown = [regex]::Replace($shown, '^(["'']?)[^/@\s]+@', '${1}REDACTED@', 'IgnoreCase')
  $shown = [regex]::Replace($shown, '([?&][^=&#\s]*(?:api[_-]?key|token|password|secret)[^=&#\s]*=)[^&#\s]*', '${1}REDACTED', 'IgnoreCase')
  $shown = [regex]::Replace($shown, '\bsk-[A-Za-z0-9_-]+', 'REDACTED', 'IgnoreCase')
  return $shown
}

# One argument quoted so that the Windows command-line parser gives it back.
function ConvertTo-CommandLineArgument([string]$Value) {
  $quoted = New-Object System.Text.StringBuilder
  [void]$quoted.Append('"')
  $backslashes = 0
  foreach ($character in $Value.ToCharArray()) {
    if ($character -eq [char]'\') { $backslashes++; continue }
    if ($character -eq [char]'"') {
      [void]$quoted.Append('\' * ($backslashes * 2 + 1))
    } else {
      [void]$quoted.Append('\' * $backslashes)
    }
    [void]$quoted.Append($character)
    $backslashes = 0
  }
  [void]$quoted.Append('\' * ($backslashes * 2))
  [void]$quoted.Append('"')
  return $quoted.ToString()
}

# Runs a program directly (no shell, no window) for at most $Seconds. Gives
# the exit code and standard output, or -1 and no text on a time-out or a
# failure to start. Standard error is read but never returned: it can hold
# proxy credentials.
function Get-BoundedRun([string]$FilePath, [string[]]$Arguments, [int]$Seconds = 4) {
  $result = [pscustomobject]@{ Code = -1; Output = '' }
  $process = $null
  try {
    $info = New-Object System.Diagnostics.ProcessStartInfo
    $info.FileName = $FilePath
    $info.Arguments = (@($Arguments | ForEach-Object { ConvertTo-CommandLineArgument $_ }) -join ' ')
    $info.UseShellExecute = $false
    $info.CreateNoWindow = $true
    $info.RedirectStandardOutput = $true
    $info.RedirectStandardError = $true
    $process = [System.Diagnostics.Process]::Start($info)
    $output = $process.StandardOutput.ReadToEndAsync()
    $errors = $process.StandardError.ReadToEndAsync()
    if (-not $process.WaitForExit($Seconds * 1000)) {
      try { $process.Kill() } catch { }
      return $result
    }
    $process.WaitForExit()
    $result.Code = $process.ExitCode
    $result.Output = $output.Result
  } catch {
    $result.Code = -1
    $result.Output = ''
  } finally {
    if ($null -ne $process) { $process.Dispose() }
  }
  return $result
}

function Inspect-ProxyValue([string]$Source, [string]$Name, [string]$Value) {
  if ($Name -eq 'NO_PROXY') {
    Record-Check $Source 'info' ('NO_PROXY=' + (Format-DisplayValue $Value))
    return
  }
  if ($Value -eq '' -or $Value -ceq '""' -or $Value -ceq "''") {
    Record-Check $Source 'info' ($Name + '=EMPTY')
    return
  }
  $detail = $Name + '=' + (Format-DisplayValue $Value)
  $port = Get-LoopbackPort $Value
  if ($null -ne $port) {
    $tcp = 'tcp=UNREACHABLE'
    if (Get-LoopbackResult $Value $port) { $tcp = 'tcp=CONNECTED' }
    $detail = $detail + '; port=' + $port + '; ' + $tcp
  }
  Record-Check $Source 'warning' $detail
}

function Format-HttpFinding([string]$Text) {
  if ($Text -match '\A[1-5][0-9][0-9]\z') { return 'HTTP ' + $Text }
  return 'HTTP 000'
}

function Format-CurlResult([string]$Output, [int]$Code, [long]$Milliseconds) {
  $fields = @($Output.Trim().Split('|'))
  if ($fields.Count -eq 7 -and $fields[0] -match '\A[0-9]{3}\z' -and $fields[1] -match '\A[0-9A-Fa-f:.]*\z') {
    $numbers = $true
    foreach ($index in 2..6) {
      if ($fields[$index] -notmatch '\A[0-9]+(?:\.[0-9]+)?\z') { $numbers = $false }
    }
    if ($numbers) {
      return (Format-HttpFinding $fields[0]) + '; curl_exit=' + $Code + '; ip=' + $fields[1] + '; dns=' + $fields[2] +
        's; connect=' + $fields[3] + 's; tls=' + $fields[4] + 's; first_byte=' + $fields[5] + 's; total=' + $fields[6] + 's'
    }
  }
  return 'HTTP 000; curl_exit=' + $Code + '; elapsed=' + $Milliseconds + 'ms'
}

if ($LibraryOnly) { return }

$script:Checks = New-Object System.Collections.Generic.List[object]
$script:LoopbackCache = New-Object 'System.Collections.Generic.Dictionary[string,bool]' ([System.StringComparer]::Ordinal)
$hasDotEnvProxy = $false
if ($env:CODEX_HOME) { $codexHome = $env:CODEX_HOME } else { $codexHome = Join-Path $env:USERPROFILE '.codex' }

# 1. The Codex .env file.
try {
  $dotEnv = Join-Path $codexHome '.env'
  if (-not (Test-Path -LiteralPath $dotEnv -PathType Leaf)) {
    Record-Check 'Codex .env' 'info' 'NOT_FOUND'
  } else {
    if ((Get-Item -LiteralPath $dotEnv).Length -gt 1048576) { throw 'too large' }
    $definitions = Get-ProxyDefinitions ([System.IO.File]::ReadAllText($dotEnv))
    if ($definitions.Count -gt 0) { $hasDotEnvProxy = $true }
    foreach ($definition in @($definitions | Select-Object -First 24)) {
      Inspect-ProxyValue 'Codex .env' $definition.Name $definition.Value
    }
    if ($definitions.Count -gt 24) { Record-Check 'Codex .env' 'warning' 'entries>24; scanned=24' }
    if ($definitions.Count -eq 0) { Record-Check 'Codex .env' 'ok' 'proxy_entries=0' }
  }
} catch {
  Record-Check 'Codex .env' 'warning' 'READ_FAILED'
}

# 2. The configuration selected in Lumivane.
if ($ConfigPath -ne '') {
  if (Test-Path -LiteralPath $ConfigPath -PathType Leaf) {
    Record-Check '所选配置文件' 'ok' 'EXISTS'
  } else {
    Record-Check '所选配置文件' 'warning' 'NOT_FOUND'
  }
  $defaultConfig = Join-Path $codexHome 'config.toml'
  if (-not [string]::Equals([System.IO.Path]::GetFullPath($ConfigPath), [System.IO.Path]::GetFullPath($defaultConfig), [System.StringComparison]::OrdinalIgnoreCase)) {
    Record-Check '配置位置' 'warning' ('selected=' + $ConfigPath + '; default=' + $defaultConfig)
  }
}

# 3. Proxy environment variables of each scope.
foreach ($scope in @('Process', 'User', 'Machine')) {
  $found = $false
  foreach ($name in @('HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY', 'NO_PROXY')) {
    $value = [Environment]::GetEnvironmentVariable($name, $scope)
    if (-not [string]::IsNullOrEmpty($value)) {
      $found = $true
      Inspect-ProxyValue ('环境变量：' + $scope) $name $value
    }
  }
  if (-not $found) {
    Record-Check ('环境变量：' + $scope) 'info' 'HTTP_PROXY=UNSET; HTTPS_PROXY=UNSET; ALL_PROXY=UNSET; NO_PROXY=UNSET'
  }
}

# 4. The current user's Windows proxy settings.
try {
  $internet = Get-ItemProperty -LiteralPath 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
  $proxyServer = ''
  if ($null -ne $internet.PSObject.Properties['ProxyServer']) { $proxyServer = [string]$internet.ProxyServer }
  $proxyEnabled = $null -ne $internet.PSObject.Properties['ProxyEnable'] -and [int]$internet.ProxyEnable -eq 1
  if ($proxyEnabled) {
    Record-Check 'Windows 手动代理' 'warning' ('ProxyEnable=1; ProxyServer=' + (Format-DisplayValue $proxyServer))
  } else {
    Record-Check 'Windows 手动代理' 'info' ('ProxyEnable=0; ProxyServer=' + (Format-DisplayValue $proxyServer))
  }
  $autoConfig = ''
  if ($null -ne $internet.PSObject.Properties['AutoConfigURL']) { $autoConfig = [string]$internet.AutoConfigURL }
  if ($autoConfig -ne '') {
    Record-Check '自动代理脚本' 'warning' ('AutoConfigURL=' + (Format-DisplayValue $autoConfig))
  }
} catch {
  Record-Check 'Windows 手动代理' 'warning' 'READ_FAILED'
}

# 5. The WinHTTP proxy, shown, never changed.
try {
  $netsh = Join-Path $env:SystemRoot 'System32\netsh.exe'
  $winhttp = Get-BoundedRun $netsh @('winhttp', 'show', 'proxy') 4
} catch {
  $winhttp = [pscustomobject]@{ Code = -1; Output = '' }
}
if ($winhttp.Code -eq 0 -and ($winhttp.Output.Contains('Direct access') -or $winhttp.Output.Contains('直接访问'))) {
  Record-Check 'WinHTTP' 'info' 'mode=DIRECT; exit=0'
} else {
  Record-Check 'WinHTTP' 'warning' ('mode=PROXY_OR_UNKNOWN; exit=' + $winhttp.Code)
}

# 6. HTTPS probes of the relay, without any key.
try {
  $uri = $null
  if (-not [System.Uri]::TryCreate($BaseUrl, [System.UriKind]::Absolute, [ref]$uri)) { throw 'invalid base URL' }
  if ($uri.Scheme -cne 'https' -or $uri.UserInfo -ne '' -or $uri.Query -ne '' -or $uri.Fragment -ne '') { throw 'invalid base URL' }
  $target = $uri.AbsoluteUri.TrimEnd('/') + '/models'
  $curl = Join-Path $env:SystemRoot 'System32\curl.exe'
  $curlArguments = @('-q', '--connect-timeout', '4', '--max-time', '6', '-sS', '-o', 'NUL', '-w', '%{http_code}|%{remote_ip}|%{time_namelookup}|%{time_connect}|%{time_appconnect}|%{time_starttransfer}|%{time_total}')
  $probes = @(
    @{ Name = '直连 HTTPS'; Arguments = $curlArguments + @('--noproxy', '*', $target) },
    @{ Name = 'curl 默认连接'; Arguments = $curlArguments + @($target) }
  )
  $probeRows = @()
  foreach ($probe in $probes) {
    $watch = [System.Diagnostics.Stopwatch]::StartNew()
    $run = Get-BoundedRun $curl $probe.Arguments 8
    $watch.Stop()
    $status = 'warning'
    $firstField = $run.Output.Trim().Split('|')[0]
    if ($run.Code -eq 0 -and $firstField -match '\A[1-5][0-9][0-9]\z') { $status = 'ok' }
    $detail = 'GET ' + $target + '; auth=NONE; ' + (Format-CurlResult $run.Output $run.Code $watch.ElapsedMilliseconds)
    $probeRows += ,@($probe.Name, $status, $detail)
  }
  foreach ($row in $probeRows) { Record-Check $row[0] $row[1] $row[2] }
} catch {
  Record-Check 'HTTPS 测试' 'warning' 'INVALID_URL_OR_PROBE_FAILED'
}

# 7. Which Codex runtime answers --version.
$candidates = New-Object System.Collections.Generic.List[string]
if ($env:LOCALAPPDATA) {
  foreach ($appName in @('Codex', 'ChatGPT')) {
    $binFolder = Join-Path $env:LOCALAPPDATA ('OpenAI\' + $appName + '\bin')
    if (Test-Path -LiteralPath $binFolder -PathType Container) {
      foreach ($folder in @(Get-ChildItem -LiteralPath $binFolder -Directory | Sort-Object LastWriteTimeUtc -Descending | Select-Object -First 3)) {
        $candidates.Add((Join-Path $folder.FullName 'codex.exe'))
      }
    }
    $candidates.Add((Join-Path $env:LOCALAPPDATA ('Programs\' + $appName + '\resources\codex.exe')))
  }
}
try {
  foreach ($package in @(Get-AppxPackage | Where-Object { $_.Name -eq 'OpenAI.Codex' -or $_.Name -eq 'OpenAI.ChatGPT' })) {
    $candidates.Add((Join-Path $package.InstallLocation 'app/resources/codex.exe'))
    $candidates.Add((Join-Path $package.InstallLocation 'resources/codex.exe'))
  }
} catch {
  Record-Check '商店版内核路径' 'info' 'APPX_QUERY_FAILED'
}
$onSearchPath = @(Get-Command -Name 'codex.exe' -CommandType Application -ErrorAction SilentlyContinue | Select-Object -First 1)
if ($onSearchPath.Count -gt 0) { $candidates.Add($onSearchPath[0].Path) }

$seen = New-Object 'System.Collections.Generic.HashSet[string]' ([System.StringComparer]::Ordinal)
$runtimePaths = New-Object System.Collections.Generic.List[string]
foreach ($candidate in $candidates) {
  if ($seen.Add($candidate) -and (Test-Path -LiteralPath $candidate -PathType Leaf)) { $runtimePaths.Add($candidate) }
}
$versionFound = $false
foreach ($runtimePath in @($runtimePaths | Select-Object -First 5)) {
  $run = Get-BoundedRun $runtimePath @('--version') 3
  $version = [regex]::Match($run.Output, '\Acodex(?:-cli)?\s+([0-9]+\.[0-9]+\.[0-9]+(?:-[0-9A-Za-z.-]+)?)\s*\z', 'IgnoreCase')
  if ($run.Code -eq 0 -and $version.Success) {
    Record-Check '内核版本' 'ok' ('path=' + $runtimePath + '; version=' + $version.Groups[1].Value + '; exit=' + $run.Code)
    $versionFound = $true
    break
  }
}
if (-not $versionFound) { Record-Check '内核版本' 'warning' 'NO_READABLE_VERSION' }

# 8. The report.
ConvertTo-Json -Depth 5 -InputObject ([ordered]@{ schemaVersion = 1; hasDotEnvProxy = $hasDotEnvProxy; checks = @($script:Checks) })
