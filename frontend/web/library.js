// What the page's program asks of the browser beyond what Emscripten brings.
mergeInto(LibraryManager.library, {
  // One game per site, as one game per data folder on the desktop: the page takes a lock of
  // the browser's (navigator.locks) before the program starts and holds it while it is open;
  // when another tab holds it, the store's lock on its folder is refused (frontend/web/main.cpp).
  // Its list also brings in what SDL's audio and timers call of Emscripten's library: the
  // store is always linked, so they come with it.
  haul_page_held_elsewhere__deps: ['$autoResumeAudioContext', '$dynCall'],
  haul_page_held_elsewhere: function() {
    return typeof Haul !== 'undefined' && Haul.heldElsewhere ? 1 : 0;
  },
});
