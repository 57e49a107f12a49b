// Produces url_cases.inc from Node's URL and URLSearchParams (Node 20).
// The committed url_cases.inc is what the tests check; this script records
// how it was made:  node tests/url/make_cases.mjs > tests/url/url_cases.inc
//
// A run of 100 or more equal ASCII characters is written as @@<char>*<n>@@
// in both inputs and expected values; the test expands it again.

const long = (c, n) => c.repeat(n);

const parseInputs = [
  // Plain special URLs.
  'http://example.com', 'https://example.com/', 'HTTPS://EXAMPLE.COM/A/B', 'HtTp://ExAmPlE.cOm:80/',
  'https://example.com:443/x', 'http://example.com:443/', 'https://example.com:80/', 'ws://h:80/', 'wss://h:443/',
  'ftp://h:21/f', 'http://h:0/', 'http://h:00080/', 'http://h:65535/', 'http://h:65536/', 'http://h:99999999999999999999/',
  'http://h:/', 'http://h:8a/', 'http://h: 80/', 'http://h:-1/', 'http://h:+1/', 'http://[::1]:8080/',
  'http://relay.example/api/v1', 'https://relay.example/api/v1/', 'https://relay.example//', 'https://relay.example/V1',
  // Credentials.
  'http://user@h/', 'http://user:pass@h/', 'http://:pass@h/', 'http://user:@h/', 'http://@h/', 'http://a@b@h/',
  'http://a:b:c@h/', 'http://us er:p@ss@h/', 'http://ü:ß@h/', 'http://a%40b@h/', 'http://user@/', 'http://@/', 'http://u:p@h:81/',
  'http://[u]@h/', 'http://a;b=c@h/',
  // Backslashes and slashes in special URLs.
  'http:\\\\h\\a\\b', 'https:/h/p', 'https:h/p', 'http:///h/p', 'http:\\/\\h/p', 'https://h\\p?q\\#f\\',
  // Dot segments.
  'http://h/a/./b', 'http://h/a/../b', 'http://h/../../a', 'http://h/a/b/..', 'http://h/a/b/.', 'http://h/a/%2e/b',
  'http://h/a/%2E%2e/b', 'http://h/a/.%2e', 'http://h/.//', 'http://h/a/..%2f', 'http://h/a/...', 'http://h/./',
  'http://h/a/b/../../..', 'http://h/%2e', 'http://h/v1/..',
  // Percent-encoding sets.
  'http://h/a b"c<d>e`f{g}h|i^j', 'http://h/p?a b"c<d>e\'f`g{h}', 'foo://h/p?a b"\'c', 'http://h/p#a b"c<d>e`f{g}',
  'http://h/%zz%4', 'http://h/ü/ß?ü=ß#ü', 'http://h/%E4%B8%AD', 'http://h/?%', 'http://h/?a=%GG',
  'http://h/\u0000x', 'http://h/\u007fx', 'http://h/?\u0001#\u0002', 'http://h/\u{1F600}',
  // Tabs, newlines, surrounding controls and spaces.
  '  http://h/  ', '\u0000\u001fhttp://h/\u0001', 'ht\ttp://h\n/p\r', 'http://h/a\tb', 'http://h\t:8\n0/',
  'http://h/ x ', '\u00a0http://h/',
  // Query and fragment.
  'http://h?', 'http://h#', 'http://h/?#', 'http://h/?a=1&b=2#f', 'http://h/#f?g', 'http://h/?a#b#c', 'http://h/??',
  'http://h/?a=1&a=2&&b&=c&d=', 'http://h/?a+b=c+d&%41=%42', 'http://h/?k=%ZZ&k2=%E4%B8', 'http://h/?%F0%9F%98%80=1',
  // Hosts: IPv4.
  'http://127.0.0.1/', 'http://127.1/', 'http://1.2.3/', 'http://2130706433/', 'http://0x7f.1/', 'http://0177.0.0.1/',
  'http://0x7F000001/', 'http://4294967295/', 'http://4294967296/', 'http://256.0.0.1/', 'http://1.2.3.4./',
  'http://1.2.3.4.5/', 'http://1.2.3.09/', 'http://09.1/', 'http://0x/', 'http://0x.0x.0/', 'http://1.256/',
  'http://1.2.65536/', 'http://1.2.3.256/', 'http://example.1/', 'http://example.0x1/', 'http://1..2/', 'http://.1/',
  'http://a.b.c.d.e.256/', 'http://foo.09/', 'http://1.2.3.4.x/',
  // Hosts: IPv6.
  'http://[::1]/', 'http://[0:0:0:0:0:0:0:1]/', 'http://[1:0:0:2:0:0:0:3]/', 'http://[1:0:0:0:2:0:0:3]/',
  'http://[::]/', 'http://[1::]/', 'http://[::1.2.3.4]/', 'http://[::ffff:192.168.0.1]/', 'http://[ABCD:EF01::1]/',
  'http://[1:2:3:4:5:6:7:8]/', 'http://[1:2:3:4:5:6:7:8:9]/', 'http://[1::2::3]/', 'http://[:1]/', 'http://[1:]/',
  'http://[::1.2.3]/', 'http://[::1.2.3.4.5]/', 'http://[::01.2.3.4]/', 'http://[::1.2.3.256]/', 'http://[g::1]/',
  'http://[::1]x/', 'http://[::1/', 'http://[]/', 'http://[%3A%3A1]/', 'http://[::1]:0/', 'foo://[::1]/', 'foo://[x]/',
  'http://[0:0:1:0:0:0:1:0]/', 'http://[1:2:3:4:5:6:1.2.3.4]/', 'http://[1:2:3:4:5:6:7:1.2.3.4]/',
  // Hosts: names, forbidden characters, percent-encoding.
  'http://a..b/', 'http://-x.com/', 'http://a--b.com/', 'http://a_b.com/', 'http://ex%41mple.com/', 'http://ex%2Fmple/',
  'http://ex%00ample/', 'http://a%zzb/', 'http://a b/', 'http://a<b/', 'http://a^b/', 'http://a|b/', 'http://a%b/',
  'http://a\u007fb/', 'http://h*/', 'http://h!$&\'()*+,;=/', 'http://h~/', 'http://h./', 'http://./', 'http://../',
  'http://%2e/', 'http://a\u0001b/',
  // Hosts: internationalised.
  'http://Bücher.DE./', 'http://xn--bcher-kva.de/', 'http://XN--BCHER-KVA.de/', 'http://xn--a.com/', 'http://中文。com/',
  'http://中文．com/', 'http://a\u00adb.com/', 'http://\u200d.com/', 'http://a\u200cb.com/', 'http://u\u0308.com/',
  'http://ＥＸＡＭＰＬＥ.com/', 'http://ﬁ.com/', 'http://ß.de/', 'http://ς.gr/', 'http://%C3%BC.com/', 'http://%C3.com/',
  'http://ü%2F.com/', 'http://ex／ample/', 'http://①.com/', 'http://例え.テスト/', 'http://пример.рф/', 'http://ü..com/',
  'http://\u3000.com/', 'http://a\ufffdb/',
  // Non-special schemes, the deep link among them.
  'lumivane://configure/codex?preset=lumivane-v1&base_url=https%3A%2F%2Fr.example%2Fv1&model=m&api_key=sk-x',
  'LUMIVANE://Configure/codex?x=1', 'lumivane://configure/codex/', 'lumivane://configure:8080/codex',
  'lumivane://u@configure/codex', 'lumivane://configure/codex#f', 'lumivane://configure/codex?a+b=c%20d&a=2',
  'lumivane://configure', 'lumivane://configure?x', 'lumivane:configure/codex', 'lumivane:/configure/codex',
  'lumivane:///codex', 'lumivane://configure/./a/../codex', 'lumivane://config%75re/x', 'lumivane://cönfigure/x',
  'lumivane://a b/', 'lumivane://[::1]/', 'lumivane://configure\\codex', 'lumivane://configure/co dex?q= 1#f ',
  'foo://', 'foo:', 'foo:/', 'foo://h:0/', 'foo://h:65536/', 'mailto:a@b.c?subject=x#y', 'a: b ?x', 'javascript:alert(1)',
  'data:text/plain,hi there', 'non-spec:/.//p', 'non-spec:/..//p', 'sc://ñ/', 'sc://%/', 'sc://@/', 'sc://:/', 'sc://h:80/',
  'sc://H/', 'sc:\\\\h\\p', 'a+b-c.d://h/', '1a://h/', '+a://h/', 'ab', '', ' ', '//h/p', '/p', '?q', ':', 'http:', 'http:/',
  'http://', 'http:///', 'https://:443/', 'http://h/p\\q', 'file:///etc/passwd', 'file://localhost/x', 'file://h/x',
  'file:/x', 'file:x', 'file:///C:/x/../..', 'file:///c|/x', 'file://C:/x', 'file:\\\\h\\x',
  // Hostile: long inputs and credentials with odd characters.
  'http://' + long('a', 5000) + '/', 'http://h/' + long('b', 3000), 'http://h/?' + long('q', 3000),
  'http://h:' + long('0', 200) + '80/', 'http://' + long('1', 120) + '/', 'http://h/' + long('../', 300) + 'x',
  'http://' + long('u', 500) + ':' + long('p', 500) + '@h/', 'http://[' + long('0', 200) + '::1]/',
  'http://中文.' + long('w', 100) + '.com/', 'http://ü.' + (long('a', 60) + '.').repeat(5) + 'com/',
];

const setterCases = [
  ['http://h/', 'pathname', '/a/b'], ['http://h/x?q#f', 'pathname', 'a b/?c#d'], ['http://h/', 'pathname', '/a/../../v1'],
  ['http://h/', 'pathname', '\\a\\b'], ['http://h/', 'pathname', ''], ['foo://h/x', 'pathname', 'y'],
  ['foo:opaque', 'pathname', '/x'], ['http://h/', 'pathname', '/ü/%2e/'], ['https://h:8443/a', 'pathname', '//v1'],
  ['http://h/', 'search', '?a=1'], ['http://h/', 'search', 'a b#c'], ['http://h/?x', 'search', ''], ['http://h/', 'search', '?'],
  ['foo://h/', 'search', "a'b"], ['http://h/', 'search', "a'b"], ['a:b  ?x', 'search', ''], ['a:b  ?x#f', 'search', ''],
  ['http://u:p@h/', 'password', 'REDACTED'], ['http://u@h/', 'password', 'a:b@c/d'], ['http://h/', 'password', 'x'],
  ['file:///x', 'password', 'x'], ['http://u:p@h/', 'password', ''],
];

const formCases = [
  [['a', 'b']], [['a b', 'c&d=e']], [['k', '（已隐藏）']], [['', '']], [['*-._', "!'()~"]], [['ü', '😀']],
  [['a', '1'], ['a', '2'], ['b', '']], [], [['+', '%']],
];

function esc(s) {
  // Long runs are folded so the table stays readable.
  s = s.replace(/([A-Za-z0-9./:_\-])\1{99,}/g, (m, c) => `@@${c}*${m.length}@@`);
  let out = 'S("';
  const bytes = Buffer.from(s, 'utf8');
  for (const b of bytes) {
    if (b === 0x22) out += '\\"';
    else if (b === 0x5c) out += '\\\\';
    else if (b < 0x20 || b === 0x7f) out += '\\' + b.toString(8).padStart(3, '0');
    else out += String.fromCharCode(b);
  }
  return Buffer.from(out, 'latin1').toString('utf8') + '")';
}

const lines = [];
lines.push('// Generated by tests/url/make_cases.mjs from Node ' + process.version + '\'s URL. Do not edit by hand.');
lines.push('// clang-format off');
lines.push('const ParseCase kParseCases[] = {');
for (const input of parseInputs) {
  let u;
  try { u = new URL(input); } catch { u = null; }
  if (!u) { lines.push(`  {${esc(input)}, false},`); continue; }
  const pairs = [...u.searchParams].map(([k, v]) => `{${esc(k)}, ${esc(v)}}`).join(', ');
  const fields = [u.href, u.protocol, u.username, u.password, u.host, u.hostname, u.port, u.pathname, u.search, u.hash];
  lines.push(`  {${esc(input)}, true, ${fields.map(esc).join(', ')}, {${pairs}}},`);
}
lines.push('};');
lines.push('const SetterCase kSetterCases[] = {');
for (const [input, setter, value] of setterCases) {
  const u = new URL(input);
  u[setter] = value;
  lines.push(`  {${esc(input)}, ${esc(setter)}, ${esc(value)}, ${esc(u.href)}},`);
}
lines.push('};');
lines.push('const FormCase kFormCases[] = {');
for (const pairs of formCases) {
  const p = new URLSearchParams();
  for (const [k, v] of pairs) p.append(k, v);
  const u = new URL('http://h/?x');
  u.search = p.toString();
  lines.push(`  {{${pairs.map(([k, v]) => `{${esc(k)}, ${esc(v)}}`).join(', ')}}, ${esc(p.toString())}, ${esc(u.href)}},`);
}
lines.push('};');
lines.push('// clang-format on');
console.log(lines.join('\n'));
