// The device page: shows each new picture of the device's screen as the host
// pushes it, sends touches and entry picks back, and lists the album.
'use strict';

const screenBox = document.getElementById('screen');
const image = document.getElementById('screen-image');
const targetsBox = document.getElementById('targets');
const connection = document.getElementById('connection');
const lastError = document.getElementById('last-error');
const progressRow = document.getElementById('progress-row');
const progressBar = document.getElementById('progress');
const progressText = document.getElementById('progress-text');
const albumList = document.getElementById('album');
const albumEmpty = document.getElementById('album-empty');

// What is on show: the description of the frame whose picture is in `image`.
let shown = null;
let wanted = 0;  // the newest version asked for
let albumNames = '';
// How late each frame was shown after the host saw the change (milliseconds).
window.pageLatencies = [];

// Requests go one after another, so that a touch's end never overtakes its start.
let queue = Promise.resolve();
function post(path) {
  queue = queue.then(async () => {
    try {
      const reply = await fetch(path, { method: 'POST' });
      if (reply.status === 403) connection.textContent = 'Not allowed: open the address host-sim printed.';
      lastError.textContent = reply.ok ? '' : (await reply.text()).trim();
    } catch (e) {
      lastError.textContent = 'The device does not answer.';
    }
  });
  return queue;
}

function pointOf(event) {
  const r = image.getBoundingClientRect();
  const w = shown ? shown.width : 390, h = shown ? shown.height : 844;
  return { x: ((event.clientX - r.left) * w) / r.width, y: ((event.clientY - r.top) * h) / r.height };
}

let fingerDown = false;
// Each touch says when it happened: the device times a gesture by the
// page's clock, not by when the requests reach it.
function touch(phase, event) {
  const p = event ? pointOf(event) : { x: 0, y: 0 };
  const t = event ? event.timeStamp : performance.now();
  post(`/touch?phase=${phase}&x=${p.x.toFixed(2)}&y=${p.y.toFixed(2)}&t=${t.toFixed(1)}`);
}
image.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  image.setPointerCapture(e.pointerId);
  fingerDown = true;
  touch('down', e);
});
image.addEventListener('pointermove', (e) => { if (fingerDown) touch('move', e); });
image.addEventListener('pointerup', (e) => { if (fingerDown) { fingerDown = false; touch('up', e); } });
image.addEventListener('pointercancel', () => { if (fingerDown) { fingerDown = false; touch('cancel'); } });
image.addEventListener('contextmenu', (e) => e.preventDefault());

function showTargets(frame) {
  targetsBox.replaceChildren();
  for (const t of frame.targets) {
    const b = document.createElement('button');
    b.className = 'target';
    b.textContent = t.title;
    b.title = t.title;
    b.dataset.title = t.title;
    b.dataset.kind = t.kind;
    b.disabled = !t.enabled;
    b.style.left = `${(100 * t.x) / frame.width}%`;
    b.style.top = `${(100 * t.y) / frame.height}%`;
    b.style.width = `${(100 * t.w) / frame.width}%`;
    b.style.height = `${(100 * t.h) / frame.height}%`;
    b.addEventListener('click', () => post(`/pick?kind=${t.kind}&title=${encodeURIComponent(t.title)}`));
    targetsBox.append(b);
  }
}

function showProgress(frame) {
  progressRow.hidden = frame.progress === null;
  if (frame.progress === null) return;
  progressBar.value = frame.progress;
  progressText.textContent = `${Math.floor(frame.progress * 100)}%`;
}

function megabytes(bytes) { return `${(bytes / 1048576).toFixed(1)} MB`; }

function showAlbum(frame) {
  const names = frame.album.map((v) => v.name).join('\n');
  if (names === albumNames) return;
  albumNames = names;
  albumEmpty.hidden = frame.album.length > 0;
  // Entries already listed stay as they are, so a video that plays goes on.
  const kept = new Map([...albumList.children].map((li) => [li.dataset.name, li]));
  albumList.replaceChildren();
  for (const item of frame.album) {
    let li = kept.get(item.name);
    if (!li) {
      li = document.createElement('li');
      li.dataset.name = item.name;
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = item.name;
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = megabytes(item.bytes);
      const play = document.createElement('button');
      play.className = 'play';
      play.textContent = 'Play';
      play.addEventListener('click', () => {
        let video = li.querySelector('video');
        if (!video) {
          video = document.createElement('video');
          video.controls = true;
          video.src = `/album/${encodeURIComponent(item.name)}`;
          li.append(video);
        }
        video.play().catch((e) => { lastError.textContent = `The video does not play: ${e.message}`; });
      });
      li.append(name, size, play);
    }
    albumList.append(li);
  }
}

function show(frame) {
  wanted = Math.max(wanted, frame.version);
  if (frame.version < wanted) return;
  // The album and the progress are not in the picture: they show at once,
  // whatever becomes of the picture's load.
  showProgress(frame);
  showAlbum(frame);
  loadPicture(frame, 0);
}

// The picture, its text and its targets show together once it has loaded
// (the album and the progress went up with the frame already). A
// load that fails (a busy device, a cut connection) is tried again while the
// frame is the newest: the screen may not change again to send another.
function loadPicture(frame, attempt) {
  const next = new Image();
  next.onload = () => {
    if (frame.version < wanted) return;  // a newer one is on its way
    // The first frame is the screen as it was when the page opened, not a change.
    if (shown) window.pageLatencies.push(Date.now() - frame.changedAt);
    image.src = next.src;
    image.alt = frame.text;
    shown = frame;
    screenBox.dataset.version = String(frame.version);
    showTargets(frame);
  };
  next.onerror = () => {
    if (frame.version < wanted) return;
    setTimeout(() => { if (frame.version >= wanted) loadPicture(frame, attempt + 1); }, Math.min(2000, 100 * 2 ** attempt));
  };
  // The time of the change makes the address one of this session alone: a
  // host started again on the same port numbers its frames from 1 again.
  next.src = `/screen.png?v=${frame.version}&at=${frame.changedAt}`;
}

function onMessage(message) {
  if (message.type === 'open') connection.textContent = 'Connected: changes show as they happen.';
  else if (message.type === 'error') connection.textContent = 'Connection lost; trying again…';
  else if (message.type === 'screen') show(JSON.parse(message.data));
}

// The pages of one browser share one event stream (events-worker.js); a
// browser without shared workers gives each page its own.
if (window.SharedWorker) {
  const worker = new SharedWorker('/events-worker.js');
  worker.port.addEventListener('message', (e) => onMessage(e.data));
  worker.port.start();
  window.addEventListener('pagehide', () => worker.port.postMessage('leaving'));
} else {
  const events = new EventSource('/events');
  events.addEventListener('open', () => onMessage({ type: 'open' }));
  events.addEventListener('error', () => onMessage({ type: 'error' }));
  events.addEventListener('screen', (e) => onMessage({ type: 'screen', data: e.data }));
}
