// The web host's bridge (host_web.cpp, machine/child.cpp, dos/dos_exec.cpp) to the page's script (web/page.js):
// each module is given the page as Module.pcPage, and a program started by another one its
// start as Module.pcStart.
mergeInto(LibraryManager.library, {
  pc_web_take_events: function (out, max) {
    return Module.pcPage.takeEvents(Module, HEAPU8.subarray(out, out + max * 3), max);
  },

  pc_web_wait__deps: ['$Asyncify'],
  pc_web_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.pcPage.wait(Module, ms, wakeUp);
    });
  },

  pc_web_present__deps: ['$Asyncify'],
  pc_web_present: function (width, height, rgba) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.pcPage.present(Module, width, height,
                            function () { return HEAPU8.subarray(rgba, rgba + width * height * 4); },
                            function () { wakeUp(); });
    });
  },

  pc_web_start_size: function () {
    return Module.pcStart ? Module.pcStart.length : -1;
  },
  pc_web_start_read: function (out) {
    HEAPU8.set(Module.pcStart, out);
  },
  pc_web_hand_back: function (data, size) {
    Module.pcEnd = HEAPU8.slice(data, data + size);
  },

  pc_web_run_child__deps: ['$Asyncify'],
  pc_web_run_child: function (path, argv, argvSize, env, envSize, cwd, drive, start, startSize) {
    var strings = function (p, n) {
      var text = new TextDecoder().decode(HEAPU8.subarray(p, p + n));
      return text.split('\0').slice(0, -1);
    };
    var request = {
      path: UTF8ToString(path),
      argv: strings(argv, argvSize),
      env: strings(env, envSize),
      cwd: UTF8ToString(cwd),
      drive: UTF8ToString(drive),
      start: HEAPU8.slice(start, start + startSize),
    };
    return Asyncify.handleSleep(function (wakeUp) {
      Module.pcPage.runChild(Module, request).then(function (result) {
        Module.pcChildEnd = result.end;
        Module.pcPage.resume(function () { wakeUp(result.status); });
      });
    });
  },
  pc_web_run_dos__deps: ['$Asyncify'],
  pc_web_run_dos: function (folder, config, readOnly) {
    var request = {
      folder: UTF8ToString(folder),
      config: UTF8ToString(config),
      readOnly: readOnly !== 0,
    };
    return Asyncify.handleSleep(function (wakeUp) {
      Module.pcPage.runDos(Module, request).then(function (status) {
        Module.pcPage.resume(function () { wakeUp(status); });
      });
    });
  },

  pc_web_child_end_size: function () {
    return Module.pcChildEnd ? Module.pcChildEnd.length : -1;
  },
  pc_web_child_end_read: function (out) {
    HEAPU8.set(Module.pcChildEnd, out);
  },
});
