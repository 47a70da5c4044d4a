// Runs before the game's main(): the save folder is mounted on IndexedDB and read back before the game starts,
// so the splash already sees the saved record; first touch unlocks the audio.
// The page passes --data-dir /save (shell.html); under node (a debugging aid) the save folder is memory only.
var KES_SAVE_DIR = '/save';
Module['preRun'] = Module['preRun'] || [];

// One tab at a time plays on the save (two would each overwrite what the other saved, as two games on one data
// folder would on the desktop): a second tab waits, saying why, and reads the save once the first one closes.
function kesWithSaveLock(start) {
  if (typeof navigator === 'undefined' || !navigator.locks) return start();
  var hold = function() { start(); return new Promise(function() {}); };  // held while the page lives
  navigator.locks.request('kestrova-save', {ifAvailable: true}, function(lock) {
    if (lock) return hold();
    console.log('[prefs] Kestrova is already open in another tab: this one waits for it to close');
    Module['kesStatusHold'] = 'Kestrova is already open in another tab. Close it to play here.';
    if (Module['setStatus']) Module['setStatus']('');
    return navigator.locks.request('kestrova-save', function() {
      Module['kesStatusHold'] = '';
      if (Module['setStatus']) Module['setStatus']('Loading…');
      return hold();
    });
  });
}

// Without a storage that lasts (IndexedDB off or failing) the game plays on from memory: the page says so, as the
// desktop says when its data folder cannot be written.
function kesStorageOff(why) {
  console.warn('[prefs] ' + why + ': progress is kept only until the page closes');
  if (typeof document === 'undefined') return;
  var n = document.getElementById('notice');
  if (n) {
    n.textContent = 'This browser is not keeping the game\'s data: progress is lost when the page closes.';
    n.style.display = 'block';
  }
}

Module['preRun'].push(function() {
  FS.mkdir(KES_SAVE_DIR);
  if (typeof indexedDB === 'undefined') {
    if (typeof window !== 'undefined') kesStorageOff('no IndexedDB in this browser');
    return;
  }
  FS.mount(IDBFS, {}, KES_SAVE_DIR);
  addRunDependency('kes-save-load');
  kesWithSaveLock(function() {
    var t0 = performance.now();
    FS.syncfs(true, function(err) {
      if (err) kesStorageOff('the saved data could not be read from IndexedDB (' + err + ')');
      else console.log('[prefs] save folder read from IndexedDB in ' + Math.round(performance.now() - t0) + ' ms');
      removeRunDependency('kes-save-load');
    });
  });
});

// Writes to IndexedDB one at a time; a save that comes while one is running is written right after it. The write
// starts after the frame that saved: by then a store's commit has finished (its journal is gone), so IndexedDB
// never holds a half-made commit. A write that fails (a file went away under it) is tried once more.
(function() {
  var running = false, again = false, queued = false, retried = false;
  function run() {
    queued = false;
    running = true;
    again = false;
    FS.syncfs(false, function(err) {
      running = false;
      if (err && !retried) {
        retried = true;
        again = true;
      } else {
        if (err) kesStorageOff('the save folder could not be written to IndexedDB (' + err + ')');
        retried = false;
      }
      if (again) schedule();
      else if (Module['kesSaved']) Module['kesSaved']();
    });
  }
  function schedule() {
    if (running) { again = true; return; }
    if (!queued) { queued = true; setTimeout(run, 0); }
  }
  Module['kesPersist'] = function(path) {
    if (path.indexOf(KES_SAVE_DIR + '/') !== 0) return;
    if (/-journal$|-wal$|\.part-/.test(path)) return;  // the commit's own steps: its end follows
    schedule();
  };
  Module['kesSyncing'] = function() { return running || again || queued; };
})();

// Browsers start audio only after a gesture: the first touch, click or key resumes SDL's audio context.
(function() {
  var events = ['pointerdown', 'touchend', 'mousedown', 'keydown'];
  function unlock() {
    var ctx = Module['SDL2'] && Module['SDL2'].audioContext;
    if (!ctx) return;  // no audio opened yet: try again at the next touch
    if (ctx.state !== 'running') ctx.resume().then(function() { console.log('[audio] unlocked by the first touch'); });
    events.forEach(function(e) { window.removeEventListener(e, unlock, true); });
  }
  if (typeof window !== 'undefined') events.forEach(function(e) { window.addEventListener(e, unlock, true); });
})();
