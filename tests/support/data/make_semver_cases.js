// Writes semver_cases.json from npm's `semver` package, the reference for
// our own version and range code. Run in a folder where `npm install semver`
// was done:  NODE_PATH=<that folder>/node_modules node make_semver_cases.js
'use strict'
const fs = require('fs')
const path = require('path')
const semver = require('semver')

let seed = 20261217
const rand = () => {
  seed = (seed + 0x6d2b79f5) | 0
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed)
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296
}
const pick = (list) => list[Math.floor(rand() * list.length)]

const versionTexts = [
  '0.0.0', '1.2.3', '0.156.0', '1.0.0-alpha.1', '1.0.0-alpha', '1.0.0-alpha.beta', '1.0.0-beta.2',
  '1.0.0-beta.11', '1.0.0-rc.1', '1.0.0', '1.0.0+build.1', '1.0.0-0A.is.legal', '1.2.3-01', '01.2.3',
  '1.2', '1', 'v1.2.3', ' 1.2.3', '1.2.3 ', '=1.2.3', '1.2.3-', '1.2.3+', '1.2.3-a..b', '1.2.3-a_b',
  '9007199254740991.0.0', '9007199254740992.0.0', '1.2.3-9007199254740992', '1.2.3-00a',
  '1.2.3.4', '', 'x.y.z', '1.2.3-beta+exp.sha.5114f85', '1.2.3+001', '0.56.0', '2.0.0-rc.1+build.123',
]

// Versions every range is tested against.
const probes = [
  '0.0.0', '0.0.1', '0.0.2-0', '0.1.0', '0.1.3', '0.2.0-beta', '0.155.9', '0.156.0-alpha.1', '0.156.0',
  '0.157.0-rc.1', '0.160.0', '1.0.0-0', '1.0.0-alpha', '1.0.0', '1.2.2', '1.2.3-beta.1', '1.2.3',
  '1.2.4', '1.3.0-0', '1.3.0', '1.9.9', '2.0.0-rc.1', '2.0.0', '2.1.0', '3.0.0', '10.0.0',
]

const handRanges = [
  '', '*', 'x', 'X', '>=0.156.0', '>=0.156.0 <0.160.0', '^1.2.3', '^0.2.3', '^0.0.3', '^1.2', '^0.2',
  '^0.0', '^1', '^0.0.x', '^1.2.3-beta.1', '^0.0.3-beta', '~1.2.3', '~1.2', '~1', '~>1.2.3', '~ 1.2.3',
  '^ 1.2.3', '> 1.2.3', '>= 1.2.3 < 2', '1.2.3 - 2.3.4', '1.2 - 2.3.4', '1.2.3 - 2.3', '1.2.3 - 2',
  '1.x - 2.x', '* - 2', '1.2.3-beta - 2.0.0-rc.1', '1.x', '1.2.x', '1.X', '1.*', '>1', '>1.2', '<1.2',
  '<=1.2', '>=1.2', '=1.2', '=1.2.3', 'v1.2.3', '=v1.2.3', '>=v1.2.3', '1.2.3 || 2.x', '1 || 2 || 3',
  '<0.0.0', '<0.0.0-0', '>*', '<*', '>=*', '>=0.0.0', '1.2.3+build', '>=1.2.3+build.5', '01.2.3',
  '1.2.3-01', '>=1.2.3-', 'foo', '1.2.3.4', '>=', '>=1.2.3 ||', '|| 1.2.3', '1.2.3 ||| 2', '=<1.2.3',
  '=>1.2.3', '^9007199254740991', '>=9007199254740992', '1.2.3 1.2.3', '>=1.0.0 >=1.0.0 <2',
  '  >=1.2.3   <2.0.0  ', '>=1.2.3\t<2', '1.2-beta', '1.2.x-beta', '~1.2.3-beta.2', '1.0.0 - 1.0.0',
  '>1.0.0 <1.0.0', '<1.0.0 || >=1.0.0', '* || 1.2.3', '<0.0.0-0 || 1.2.3', '^x', '~*', '> *',
]

const ops = ['', '', '', '>', '>=', '<', '<=', '=', '~', '^', '~>']
const xr = () => pick(['0', '1', '2', '3', '10', '156', 'x', '*', 'X'])
const pre = () => pick(['', '', '', '-0', '-alpha', '-beta.1', '-rc.2'])
const partial = () => {
  const n = pick([1, 2, 3, 3, 3])
  if (n === 1) return xr()
  if (n === 2) return `${xr()}.${xr()}`
  return `${xr()}.${xr()}.${xr()}${pre()}`
}
const simple = () => pick(ops) + pick(['', '', '', ' ']) + partial()
const generated = []
for (let i = 0; i < 600; i++) {
  const sets = []
  const nsets = pick([1, 1, 1, 2])
  for (let s = 0; s < nsets; s++) {
    if (rand() < 0.15) sets.push(`${partial()} - ${partial()}`)
    else {
      const comps = []
      const n = pick([1, 1, 2, 2, 3])
      for (let c = 0; c < n; c++) comps.push(simple())
      sets.push(comps.join(' '))
    }
  }
  generated.push(sets.join(' || '))
}

const bounds = (range, v) => range.set.some((set) => set.every((c) =>
  c.semver === semver.Comparator.ANY || semver.cmp(v, c.operator, c.semver)))

const versions = versionTexts.map((text) => ({ text, valid: semver.valid(text) }))
const orderPairs = []
for (let i = 0; i < probes.length; i++) {
  for (let j = 0; j < probes.length; j++) orderPairs.push(semver.compare(probes[i], probes[j]))
}
const ranges = [...handRanges, ...generated].map((text) => {
  let range = null
  try { range = new semver.Range(text) } catch { return { text, valid: false } }
  return {
    text,
    valid: true,
    normal: range.range,
    satisfies: probes.map((p) => (range.test(p) ? '1' : '0')).join(''),
    bounds: probes.map((p) => (bounds(range, new semver.SemVer(p)) ? '1' : '0')).join(''),
  }
})
const out = { semver: require('semver/package.json').version, probes, versions, order: orderPairs, ranges }
fs.writeFileSync(path.join(__dirname, 'semver_cases.json'), JSON.stringify(out, null, 1) + '\n')
