// Drives gatterbau-mcp with the official MCP TypeScript SDK client, as an assistant would.
// Usage: node conformance.mjs <path of gatterbau-mcp>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import Ajv from 'ajv';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ErrorCode, McpError } from '@modelcontextprotocol/sdk/types.js';
import { AjvJsonSchemaValidator } from '@modelcontextprotocol/sdk/validation/ajv';

const TOOL_NAMES = [
  'bausteine', 'plan_neu', 'plan_lesen', 'wahrheitstabelle', 'plan_beschriften',
  'baustein_setzen', 'baustein_aendern', 'baustein_loeschen', 'verbinden', 'trennen',
  'anordnen', 'ansehen', 'exportieren', 'simulieren', 'logo_uebertragen',
  'lsc_exportieren', 'logo_lesen', 'logo_schreiben', 'virtuelle_logo', 'oeffnen',
];

const checks = [];
function check(name, fn) {
  checks.push({ name, fn });
}

function onlyText(result) {
  assert.ok(Array.isArray(result.content), 'content is a list');
  assert.equal(result.content.length, 1, 'exactly one content item');
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

const server = process.argv[2];
if (!server) {
  console.error('usage: node conformance.mjs <path of gatterbau-mcp>');
  process.exit(2);
}

// Plans of the checks, and the server's temporary folder, which must be empty after each call.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gatterbau-sdk-'));
const serverTmp = path.join(scratch, 'tmp');
fs.mkdirSync(serverTmp);

// The whole environment, not the SDK's short default list, so that the test's locale and
// sanitizer settings reach the server.
const transport = new StdioClientTransport({
  command: server, args: [], env: { ...process.env, TMPDIR: serverTmp }, stderr: 'pipe',
});
let stderrText = '';
transport.stderr.on('data', chunk => { stderrText += chunk; });
const client = new Client({ name: 'gatterbau-sdk-conformance', version: '1.0.0' });
// The SDK reports protocol trouble here, e.g. an answer to a notification or an unreadable line.
const protocolErrors = [];
client.onerror = err => { protocolErrors.push(err); };

let tools = [];

check('handshake: server info, capabilities and instructions', async () => {
  assert.deepEqual(client.getServerVersion(), { name: 'gatterbau', version: '1.0' });
  assert.ok(client.getServerCapabilities()?.tools, 'tools capability announced');
  const instructions = client.getInstructions();
  assert.equal(typeof instructions, 'string');
  assert.ok(instructions.trim().length > 0, 'instructions are not empty');
});

check('tools/list passes the SDK schema and lists the 20 tools in order', async () => {
  ({ tools } = await client.listTools());
  assert.deepEqual(tools.map(t => t.name), TOOL_NAMES);
  for (const tool of tools) {
    assert.equal(typeof tool.description, 'string', `${tool.name}: description`);
    assert.ok(tool.description.length > 0, `${tool.name}: description is not empty`);
  }
});

check('every input schema compiles as the SDK compiles it, and strictly', async () => {
  const sdkValidator = new AjvJsonSchemaValidator();
  // Strict mode also rejects unknown keywords and "required" names that no property declares.
  const strict = new Ajv({ strict: true, allErrors: true });
  for (const tool of tools) {
    const schema = tool.inputSchema;
    assert.equal(schema.type, 'object', `${tool.name}: schema type`);
    assert.equal(typeof schema.properties, 'object', `${tool.name}: schema properties`);
    for (const [how, compile] of [['SDK', s => sdkValidator.getValidator(s)], ['strict', s => strict.compile(s)]]) {
      try {
        compile(schema);
      } catch (err) {
        assert.fail(`${tool.name}: ${how} compile: ${err.message}`);
      }
    }
  }
});

check('input schemas accept and reject arguments as declared', async () => {
  const validator = new AjvJsonSchemaValidator();
  const schemaOf = name => {
    const tool = tools.find(t => t.name === name);
    assert.ok(tool, `tools/list holds ${name}`);
    return tool.inputSchema;
  };
  const bausteine = validator.getValidator(schemaOf('bausteine'));
  assert.ok(bausteine({}).valid, 'bausteine takes no required argument');
  const planLesen = validator.getValidator(schemaOf('plan_lesen'));
  assert.ok(planLesen({ datei: 'plan.gatterbau' }).valid);
  assert.ok(!planLesen({}).valid, 'plan_lesen requires datei');
  const uebertragen = validator.getValidator(schemaOf('logo_uebertragen'));
  assert.ok(uebertragen({ datei: 'p', weg: 'karte' }).valid);
  assert.ok(!uebertragen({ datei: 'p', weg: 'usb' }).valid, 'weg is an enum');
  const neu = validator.getValidator(schemaOf('plan_neu'));
  assert.ok(neu({ datei: 'p', beispiel: 5 }).valid);
  assert.ok(!neu({ datei: 'p', beispiel: 6 }).valid, 'beispiel is at most 5');
});

check('tools/call bausteine returns the catalogue text', async () => {
  const all = await client.callTool({ name: 'bausteine', arguments: {} });
  assert.notEqual(all.isError, true);
  assert.ok(onlyText(all).startsWith('## Konstanten & Klemmen'), 'starts with the first category');
  // The argument must reach the tool: a filter keeps only the matching category.
  const zeiten = onlyText(await client.callTool({ name: 'bausteine', arguments: { kategorie: 'zeit' } }));
  assert.ok(zeiten.startsWith('## Zeiten\n'), 'filtered text starts with its category');
  assert.ok(!zeiten.includes('## Konstanten'), 'filtered text holds no other category');
});

check('a failing tool is a result with isError, not a protocol error', async () => {
  const result = await client.callTool({ name: 'plan_lesen', arguments: {} });
  assert.equal(result.isError, true);
  assert.equal(onlyText(result), 'Parameter „datei“ fehlt.');
});

check('an unknown tool is a JSON-RPC error the SDK raises as InvalidParams', async () => {
  await assert.rejects(
    client.callTool({ name: 'gibt_es_nicht', arguments: {} }),
    err => err instanceof McpError && err.code === ErrorCode.InvalidParams &&
      err.message.includes('Unbekanntes Werkzeug gibt_es_nicht'));
});

check('ansehen gives an image the SDK takes, drawn by the desktop program, and leaves no temporary file', async () => {
  const plan = path.join(scratch, 'lauflicht.gatterbau');
  const made = await client.callTool({ name: 'plan_neu', arguments: { datei: plan, beispiel: 5 } });
  if (onlyText(made).startsWith('Gatterbau nicht gefunden')) {
    console.log('     (no desktop program beside the server: not checked)');
    return;
  }
  assert.notEqual(made.isError, true, onlyText(made));
  const picture = await client.callTool({ name: 'ansehen', arguments: { datei: plan, groesse: 400 } });
  assert.notEqual(picture.isError, true);
  assert.equal(picture.content.length, 1);
  const [image] = picture.content;
  assert.equal(image.type, 'image');
  assert.equal(image.mimeType, 'image/png');
  const bytes = Buffer.from(image.data, 'base64');
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG');
  assert.equal(Math.max(bytes.readUInt32BE(16), bytes.readUInt32BE(20)), 400, 'its longer side');
  assert.deepEqual(fs.readdirSync(serverTmp), []);
});

check('ping', async () => {
  assert.deepEqual(await client.ping(), {});
});

let failed = 0;
let passed = 0;
try {
  await client.connect(transport);
} catch (err) {
  console.error(`FAIL connect/initialize: ${err?.stack ?? err}`);
  await transport.close();
  process.exit(1);
}
// The SDK keeps the child private; its exit status shows whether the server ended on end of input.
const child = transport._process;
assert.ok(child, 'the SDK transport exposes its child process');

for (const { name, fn } of checks) {
  try {
    await fn();
    passed++;
    console.log(`ok   ${name}`);
  } catch (err) {
    failed++;
    console.error(`FAIL ${name}\n${err?.stack ?? err}`);
  }
}

try {
  await client.close();
  assert.equal(child.signalCode, null, `server had to be killed (${child.signalCode})`);
  assert.equal(child.exitCode, 0, 'server exit status at end of input');
  assert.equal(stderrText, '', 'server writes nothing to standard error');
  assert.deepEqual(protocolErrors.map(String), [], 'the SDK saw no protocol errors');
  passed++;
  console.log('ok   close: exit status 0, nothing on standard error, no protocol errors');
} catch (err) {
  failed++;
  console.error(`FAIL close\n${err?.stack ?? err}`);
}

fs.rmSync(scratch, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
