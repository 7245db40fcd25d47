// One event stream for every page of the device open in this browser: the
// browser keeps only a few connections to a server, and a stream held by
// each page would take them all. Each page connects to this worker and gets
// every message of the stream, the latest frame first.
'use strict';

const pages = new Set();
let latest = null;
let connected = null;  // the last 'open' or 'error', for a page that comes later

function tell(message) {
  for (const port of pages) port.postMessage(message);
}

const source = new EventSource('/events');
source.addEventListener('open', () => { connected = { type: 'open' }; tell(connected); });
source.addEventListener('error', () => { connected = { type: 'error' }; tell(connected); });
source.addEventListener('screen', (e) => { latest = { type: 'screen', data: e.data }; tell(latest); });

self.addEventListener('connect', (e) => {
  const port = e.ports[0];
  pages.add(port);
  port.addEventListener('message', (m) => { if (m.data === 'leaving') pages.delete(port); });
  port.start();
  if (connected) port.postMessage(connected);
  if (latest) port.postMessage(latest);
});
