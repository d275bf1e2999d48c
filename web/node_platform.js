// Linked after the generated code of korvax.js (node, real files). Emscripten
// takes every opened file for seekable and every standard stream for a
// terminal; the native program sees what the files really are. Both matter:
// a pipe named as an include (/dev/stdin) must be read from where it stands,
// and the key prompt and screen clearing act only on a real terminal.
(function () {
  var tty = require('tty');
  var openFile = FS.open;
  FS.open = function () {
    var stream = openFile.apply(this, arguments);
    if (stream && typeof stream.nfd === 'number') {
      stream.seekable = fs.fstatSync(stream.nfd).isFile();
    }
    return stream;
  };
  var createStandardStreams = FS.createStandardStreams;
  FS.createStandardStreams = function () {
    createStandardStreams.apply(this, arguments);
    for (var fd = 0; fd < 3; fd++) FS.streams[fd].tty = tty.isatty(fd);
  };
})();
