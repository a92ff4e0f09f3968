// Opens PREFIX.html in headless Chromium over the DevTools protocol and
// checks it against the tables it was made from:
//   node --experimental-websocket check_report.mjs CHROMIUM PREFIX SCREENSHOT.png
// - the page loads without a console error, an exception or a failed load,
//   and fetches nothing but itself;
// - nothing is wider than 1280 px, and no text sticks out of its plot;
// - each plot holds the marks its table implies: two bars per posterior row
//   of run 0, one trace line per chain in each trace plot (three plots, two
//   for a 0/1 trait, which has no residual SD), K permutation runs
//   in the histogram and the observed-value mark, one inclusion bar per
//   parameter (up to 30), n x n heat-map cells for n paired parameters, and
//   in the regional plots one point per SNP with a position (up to 5000; with
//   Bayes factors in the table, per SNP with one) and one circled point per
//   such SNP of the five most frequent risk sets, and labels whose drawn
//   boxes do not overlap.
// - a file whose end-of-run line the log holds opens with it, and the run
//   with its settings comes after every file's part.
// Then a full-page screenshot at 1280 px.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [browserPath, prefix, screenshot] = process.argv.slice(2);
if (!screenshot) {
  console.error('usage: check_report.mjs CHROMIUM PREFIX SCREENSHOT.png');
  process.exit(2);
}

function table(path) {
  if (!existsSync(path)) return null;
  const lines = readFileSync(path, 'utf8').split('\n').filter((l) => l.length > 0);
  const header = lines[0].split('\t');
  return lines.slice(1).map((l) => {
    const cells = l.split('\t');
    return Object.fromEntries(header.map((h, i) => [h, cells[i]]));
  });
}

// What each file's plots must hold, from the tables.
function expectations() {
  const files = new Map();
  const of = (i) => {
    if (!files.has(i)) files.set(i, { posterior: 0, chains: new Set(), k: 0, inclusion: 0, paired: new Set(),
      placed: new Map(), top: new Set() });
    return files.get(i);
  };
  for (const r of table(`${prefix}.posterior.tsv`) ?? []) if (r.run === '0') of(r.file_index).posterior++;
  for (const r of table(`${prefix}.trace.tsv`) ?? []) of(r.file_index).chains.add(r.chain);
  for (const r of table(`${prefix}.summary.tsv`) ?? []) of(r.file_index).k = Number(r.permutations) || 0;
  for (const r of table(`${prefix}.inclusion.tsv`) ?? []) {
    if (r.inclusion !== 'NA') of(r.file_index).inclusion++;
    if (r.inclusion !== 'NA' && r.kind === 'snp' && r.chr && r.chr !== 'NA' && r.pos && r.pos !== 'NA')
      of(r.file_index).placed.set(r.parameter, r.bayes_factor);
  }
  for (const r of table(`${prefix}.risksets.tsv`) ?? []) {
    if (Number(r.rank) > 5) continue;
    for (const c of r.definition.split(' & ')) of(r.file_index).top.add(c.split(/[<>]?=/)[0]);
  }
  for (const r of table(`${prefix}.pairs.tsv`) ?? []) {
    of(r.file_index).paired.add(r.parameter_1);
    of(r.file_index).paired.add(r.parameter_2);
  }
  // A 0/1 trait has no residual SD: two trace plots, else three. A file
  // whose line the log holds opens with it.
  const log = table(`${prefix}.log`) ?? [];
  const binary = log.some((r) => r.section === 'setting' && r.name === 'binary_trait' && Number(r.value) !== 0);
  const names = new Map(log.filter((r) => r.section === 'file' && r.name === 'name').map((r) => [r.file_index, r.value]));
  for (const [i, f] of files) {
    f.traces = binary ? 2 : 3;
    f.answer = log.some((r) => r.section === 'result' && names.has(i) && r.value.startsWith(`tovik: ${names.get(i)}: `));
  }
  return files;
}

// A minimal DevTools client: one WebSocket, commands by id, events by name.
class Cdp {
  constructor(url) {
    this.ws = new WebSocket(url);
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    this.ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.id && this.pending.has(msg.id)) {
        const { ok, fail } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.error) fail(new Error(`${msg.error.message} (${msg.error.code})`));
        else ok(msg.result);
      } else if (msg.method) {
        for (const l of this.listeners) l(msg);
      }
    };
  }
  open() {
    return new Promise((ok, fail) => {
      this.ws.onopen = ok;
      this.ws.onerror = () => fail(new Error('cannot connect to the browser'));
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    this.ws.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((ok, fail) => this.pending.set(id, { ok, fail }));
  }
  on(fn) {
    this.listeners.push(fn);
  }
  once(method) {
    return new Promise((ok) => this.on((m) => m.method === method && ok(m.params)));
  }
}

function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'tovik-chromium-'));
  const child = spawn(browserPath, ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--no-default-browser-check', '--hide-scrollbars', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = new Promise((ok, fail) => {
    let text = '';
    child.stderr.on('data', (d) => {
      text += d;
      const m = text.match(/DevTools listening on (ws:\/\/\S+)/);
      if (m) ok(m[1]);
    });
    child.on('exit', (code) => fail(new Error(`chromium exited (${code}) before it listened:\n${text}`)));
  });
  return { child, profile, endpoint };
}

// Runs in the page: counts marks and finds what is cut off or too wide.
function inspect() {
  const out = { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight,
    scripts: document.scripts.length, files: {}, cut: [] };
  // The run and its settings come after every file's part.
  const run = document.getElementById('run');
  out.runAfter = !run || [...document.querySelectorAll('article')].every(
    (a) => a.compareDocumentPosition(run) & Node.DOCUMENT_POSITION_FOLLOWING);
  for (const article of document.querySelectorAll('article')) {
    const index = article.id.replace(/^f/, '');
    const plot = (kind) => article.querySelector(`svg[data-plot="${kind}"]`);
    const count = (svg, sel) => (svg ? svg.querySelectorAll(sel).length : -1);
    const perm = plot('permutation');
    let runs = 0;
    if (perm) for (const r of perm.querySelectorAll('rect.bar[data-series="0"] title')) runs += Number(r.textContent.split(': ').pop());
    out.files[index] = {
      posterior: count(plot('posterior'), 'rect.bar'),
      first: article.querySelector('section')?.id ?? '',
      traces: [...article.querySelectorAll('svg[data-plot^="trace-"]')].map((s) => s.querySelectorAll('polyline.trace').length),
      observed: count(perm, 'line.observed'),
      runs: perm ? runs : -1,
      inclusion: count(plot('inclusion'), 'rect.bar'),
      cells: count(plot('pairs'), 'rect.cell'),
      regional: [...article.querySelectorAll('svg[data-plot="regional"]')].reduce((n, s) => n + s.querySelectorAll('circle.point').length, 0),
      marked: [...article.querySelectorAll('svg[data-plot="regional"]')].reduce((n, s) => n + s.querySelectorAll('circle.marked').length, 0),
      labels: [...article.querySelectorAll('svg[data-plot="regional"]')].reduce((n, s) => n + s.querySelectorAll('text.mark-label').length, 0),
      overlaps: [],
    };
    // Labels as the browser draws them: no two of a plot may overlap.
    for (const svg of article.querySelectorAll('svg[data-plot="regional"]')) {
      const boxes = [...svg.querySelectorAll('text.mark-label')].map((t) => [t.textContent, t.getBoundingClientRect()]);
      for (let i = 0; i < boxes.length; i++)
        for (let j = i + 1; j < boxes.length; j++) {
          const [a, p] = boxes[i], [b, q] = boxes[j];
          if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom) out.files[index].overlaps.push(`${a} and ${b}`);
        }
    }
  }
  for (const svg of document.querySelectorAll('svg')) {
    const box = svg.getBoundingClientRect();
    for (const t of svg.querySelectorAll('text')) {
      const r = t.getBoundingClientRect();
      if (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1)
        out.cut.push(`${svg.dataset.plot}: "${t.textContent}"`);
    }
  }
  return out;
}

async function main() {
  const page = resolve(`${prefix}.html`);
  const url = pathToFileURL(page).href;
  const { child, profile, endpoint } = launch();
  const problems = [];
  const timer = setTimeout(() => {
    console.error('browser check: timed out');
    child.kill('SIGKILL');
    process.exit(1);
  }, 90000);
  try {
    const cdp = new Cdp(await endpoint);
    await cdp.open();
    const { targetId } = await cdp.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
    const send = (m, p) => cdp.send(m, p, sessionId);
    const requests = [];
    cdp.on((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.exceptionThrown') problems.push(`exception: ${m.params.exceptionDetails.text}`);
      if (m.method === 'Runtime.consoleAPICalled' && ['error', 'assert'].includes(m.params.type))
        problems.push(`console ${m.params.type}: ${m.params.args.map((a) => a.value ?? a.description).join(' ')}`);
      if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') problems.push(`log: ${m.params.entry.text}`);
      if (m.method === 'Network.requestWillBeSent') requests.push(m.params.request.url);
      if (m.method === 'Network.loadingFailed') problems.push(`load failed: ${m.params.errorText}`);
    });
    for (const d of ['Runtime.enable', 'Log.enable', 'Network.enable', 'Page.enable']) await send(d);
    await send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 900, deviceScaleFactor: 1, mobile: false });
    const loaded = cdp.once('Page.loadEventFired');
    await send('Page.navigate', { url });
    await loaded;
    const { result } = await send('Runtime.evaluate', { expression: `(${inspect})()`, returnByValue: true });
    const seen = result.value;

    for (const r of requests) if (r !== url && !r.startsWith('data:')) problems.push(`fetched ${r}`);
    if (seen.scripts !== 0) problems.push(`${seen.scripts} script elements (none expected)`);
    if (seen.width > 1280) problems.push(`page is ${seen.width} px wide at 1280 px`);
    for (const c of seen.cut) problems.push(`text outside its plot: ${c}`);
    if (!seen.runAfter) problems.push('the run and its settings come before a file\'s answer');
    for (const [index, want] of expectations()) {
      const got = seen.files[index];
      if (!got) {
        problems.push(`file ${index}: no section`);
        continue;
      }
      const expect = (what, a, b) => {
        if (a !== b) problems.push(`file ${index}: ${what}: ${a} on the page, ${b} from the tables`);
      };
      if (want.answer) expect('first section', got.first, `f${index}-answer`);
      if (want.posterior > 0) expect('posterior bars', got.posterior, 2 * want.posterior);
      if (want.chains.size > 0) {
        expect('trace plots', got.traces.length, want.traces);
        got.traces.forEach((n, i) => expect(`lines in trace plot ${i + 1}`, n, want.chains.size));
      }
      if (want.k > 0) {
        expect('permutation runs in the histogram', got.runs, want.k);
        if (got.observed < 1) problems.push(`file ${index}: no observed-value mark`);
      }
      if (want.inclusion > 0) expect('inclusion bars', got.inclusion, Math.min(want.inclusion, 30));
      if (want.paired.size >= 2) {
        const n = Math.min(want.paired.size, 25);
        expect('heat-map cells', got.cells, n * n);
      }
      if (want.placed.size > 0) {
        const factor = (bf) => bf && bf !== 'NA' && Number(bf) > 0;
        const withBf = [...want.placed.values()].some(factor);
        const drawn = [...want.placed].filter(([, bf]) => !withBf || factor(bf)).map(([n]) => n);
        expect('regional points', got.regional, Math.min(drawn.length, 5000));
        const marked = drawn.filter((n) => want.top.has(n)).length;
        expect('marked SNPs', got.marked, marked);
        if (marked > 0 && got.labels < 1) problems.push(`file ${index}: marked SNPs but no label`);
        for (const o of got.overlaps) problems.push(`file ${index}: regional labels overlap: ${o}`);
      } else if (got.regional > 0) {
        problems.push(`file ${index}: a regional plot without positions in the table`);
      }
      console.log(`file ${index}: ${got.regional} regional points (${got.marked} marked), ${got.posterior} posterior bars, trace lines ${JSON.stringify(got.traces)}, ` +
        `${got.runs} permutation runs, ${got.inclusion} inclusion bars, ${got.cells} heat-map cells`);
    }

    await send('Emulation.setDeviceMetricsOverride', { width: 1280, height: seen.height, deviceScaleFactor: 1, mobile: false });
    const shot = await send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true });
    writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));
    console.log(`screenshot ${screenshot} (1280 x ${seen.height})`);
    await cdp.send('Browser.close').catch(() => {});
  } catch (e) {
    problems.push(String(e.stack ?? e));
  } finally {
    clearTimeout(timer);
    // Let the browser finish with its profile before it is removed.
    const exited = child.exitCode !== null ? Promise.resolve() : new Promise((ok) => child.once('exit', ok));
    const grace = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(grace);
    rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  }
  if (problems.length > 0) {
    for (const p of problems) console.error(`FAIL ${prefix}.html: ${p}`);
    process.exit(1);
  }
  console.log(`ok: ${prefix}.html in ${browserPath}`);
}

main();
