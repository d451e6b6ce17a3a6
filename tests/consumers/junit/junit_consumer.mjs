// Reads the runner's JUnit report with a JUnit parser from the npm registry (junit2json, which
// keeps every attribute and joins a system-out's text and CDATA pieces), as a CI service would.
// For each run of the fixture suite the parsed document, with thread ids and the source path's
// separator made neutral, must equal the expected one; the report must be one UTF-8 line.
//
// usage: node junit_consumer.mjs EXPECTED_DIR OUT_DIR COMMAND...
//   COMMAND runs the fixture suite (with its emulator, if any). This file is copied next to the
//   parser's node_modules, which is where `junit2json` resolves from.
import { parse } from 'junit2json'
import { spawnSync } from 'node:child_process'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

const [expectedDir, outDir, ...command] = process.argv.slice(2)
mkdirSync(outDir, { recursive: true })
let failed = false

function problem(name, text) {
  console.error(`junit_consumer: ${name}: ${text}`)
  failed = true
}

function neutral(value) {
  if (typeof value === 'string') {
    return value.replace(/' \(\d+\) panicked/g, "' (ID) panicked").replaceAll('tests\\fixtures\\', 'tests/fixtures/')
  }
  if (Array.isArray(value)) return value.map(neutral)
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, neutral(v)]))
  }
  return value
}

async function check(name, expectedStatus, args) {
  const run = spawnSync(command[0], [...command.slice(1), '--format', 'junit', '-Z', 'unstable-options', ...args], {
    env: { ...process.env, INTAKE_UNSTABLE_OPTIONS: '1', FIXTURE_SLOW_MS: '10' },
    maxBuffer: 64 * 1024 * 1024,
  })
  if (run.error) return problem(name, `could not start ${command.join(' ')}: ${run.error.message}`)
  writeFileSync(join(outDir, `${name}.xml`), run.stdout)
  if (run.status !== expectedStatus) {
    problem(name, `exit status ${run.status}, expected ${expectedStatus}; standard error:\n${run.stderr}`)
  }
  let xml
  try {
    xml = new TextDecoder('utf-8', { fatal: true }).decode(run.stdout)
  } catch {
    return problem(name, 'the report is not valid UTF-8')
  }
  if (!xml.endsWith('\n') || xml.indexOf('\n') !== xml.length - 1 || xml.includes('\r')) {
    problem(name, 'the report is not exactly one line ending with a line feed')
  }
  let parsed
  try {
    parsed = await parse(xml)
  } catch (error) {
    return problem(name, `the JUnit parser rejected the report: ${error.message}`)
  }
  const text = JSON.stringify(neutral(parsed), null, 2) + '\n'
  const actualPath = join(outDir, `${name}.json`)
  writeFileSync(actualPath, text)
  const expectedPath = join(expectedDir, `${name}.json`)
  let expected = ''
  try {
    expected = readFileSync(expectedPath, 'utf8')
  } catch {
    return problem(name, `no expected file ${expectedPath}`)
  }
  if (text !== expected) {
    const diff = spawnSync('diff', ['-u', expectedPath, actualPath], { encoding: 'utf8' })
    console.error(diff.stdout || `${actualPath} differs from ${expectedPath}`)
    problem(name, 'the parser read something else than expected (diff above: - expected, + read)')
  }
}

await check('junit_run', 101, ['--test-threads', '1'])
await check('junit_run_show_output', 101, ['--test-threads', '1', '--show-output'])
// Only ignored tests and one benchmark run as tests: nothing fails.
await check('junit_run_filtered', 0, ['--test-threads', '1', 'ignored', 'bench'])
process.exit(failed ? 1 : 0)
