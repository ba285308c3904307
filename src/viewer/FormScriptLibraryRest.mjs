// The form-script functions an engine loads when a script first touches one
// of them (see FormScriptLibrary.mjs): dates, times, special formats and
// `util`.
'use strict';

// The global object of this instance's engine and the helpers the first
// module shares, set by `install`.
var g = null, text, pad, seps, formatUnsigned, fieldName, complain, formatMismatch, AFMergeChange;

var MONTHS = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September',
              'Oktober', 'November', 'Dezember'];
var MONTHS_SHORT = ['Jan', 'Feb', 'Mär', 'Apr', 'Mai', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dez'];
var DAYS = ['Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag'];
var DAYS_SHORT = ['So', 'Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa'];
// What a typed date may call a month: German and English, full or short.
var MONTH_WORDS = [
  ['januar', 'january', 'jänner', 'jan', 'jän'], ['februar', 'february', 'feb'],
  ['märz', 'maerz', 'march', 'mär', 'mrz', 'mar'], ['april', 'apr'], ['mai', 'may'],
  ['juni', 'june', 'jun'], ['juli', 'july', 'jul'], ['august', 'aug'],
  ['september', 'sept', 'sep'], ['oktober', 'october', 'okt', 'oct'], ['november', 'nov'],
  ['dezember', 'december', 'dez', 'dec']];
var DATE_FORMATS = ['m/d', 'm/d/yy', 'mm/dd/yy', 'mm/yy', 'd-mmm', 'd-mmm-yy', 'dd-mmm-yy', 'yy-mm-dd',
                    'mmm-yy', 'mmmm-yy', 'mmm d, yyyy', 'mmmm d, yyyy', 'm/d/yy h:MM tt', 'm/d/yy HH:MM'];
var TIME_FORMATS = ['HH:MM', 'h:MM tt', 'HH:MM:ss', 'h:MM:ss tt'];
var PRINTD_FORMATS = ['D:yyyymmddHHMMss', 'yyyy.mm.dd HH:MM:ss', 'm/d/yy h:MM:ss tt'];
var LETTER = /[A-Za-zÄÖÜäöüßÀ-ÿ]/;
// Typed dates and texts longer than this are refused before any parsing.
var MAX_DATE_TEXT = 200;

// ------------------------------------------------------------ dates

function monthOfWord(w) {
  w = w.toLowerCase();
  var i, j;
  for (i = 0; i < 12; ++i)
    for (j = 0; j < MONTH_WORDS[i].length; ++j) if (MONTH_WORDS[i][j] === w) return i;
  if (w.length >= 3)
    for (i = 0; i < 12; ++i) if (MONTH_WORDS[i][0].indexOf(w) === 0 || MONTH_WORDS[i][1].indexOf(w) === 0) return i;
  return -1;
}
// The letters of a date format without escaped characters and literal text.
function formatLetters(cFormat) {
  return text(cFormat).replace(/\\./g, '');
}
// Day, month and year in the order a format names them, with the width of
// each numeric part ("dd.mm.yyyy": d 2, m 2, y 4), and the parts of a time
// likewise (H, M, s). Weekday names ("ddd") are no day number; "M" is
// minutes.
function dateOrder(cFormat) {
  var f = formatLetters(cFormat), order = [], widths = {}, clock = [];
  for (var i = 0; i < f.length;) {
    var c = f.charAt(i), run = 1;
    while (f.charAt(i + run) === c) ++run;
    if ((c === 'd' && run <= 2) || c === 'm' || c === 'y') {
      if (order.indexOf(c) < 0) { order.push(c); widths[c] = c === 'y' ? (run >= 4 ? 4 : 2) : 2; }
    } else if (c === 'H' || c === 'h' || c === 'M' || c === 's') {
      var part = c === 'h' ? 'H' : c;
      if (clock.indexOf(part) < 0) clock.push(part);
    }
    i += run;
  }
  return { order: order, widths: widths, clock: clock, time: clock.length > 0 };
}

function daysIn(year, month) { return new Date(year, month, 0).getDate(); }

// Reads a date (and time) typed for `cFormat`, as leniently as other
// viewers do. Numbers go to day, month and year in the format's order; a
// month may be given by name anywhere, and then a four-digit number is the
// year wherever it stands; other words (ordinals, "of", weekdays) and
// characters between and after the numbers say nothing; a missing year is
// this year's; one run of digits is split by the format's widths; numbers
// after the date are a time of day. A year typed for a format without one
// ("25/06/2024" for "d/m") is read and checked, not taken for an hour; a
// zone ("GMT+0200", as JavaScript writes dates) ends the date. Null when no
// such date exists.
function parseDate(cString, cFormat) {
  var s = text(cString).trim();
  if (s === '' || s.length > MAX_DATE_TEXT) return null;
  var info = dateOrder(cFormat);
  if (info.order.length === 0 && !info.time) info = dateOrder('m/d/y');
  var tokenRe = /\d+|[A-Za-zÄÖÜäöüßÀ-ÿ]+/g, m;
  // Each number's place in the text: what stands between two numbers tells a
  // year from a time of day.
  var nums = [], numStart = [], numEnd = [], month = -1, pm = null, i;
  while ((m = tokenRe.exec(s)) !== null) {
    var t = m[0];
    if (/^\d/.test(t)) { nums.push(t); numStart.push(m.index); numEnd.push(m.index + t.length); continue; }
    var lower = t.toLowerCase();
    if (lower === 'gmt' || lower === 'utc') break;
    if (lower === 'am' || lower === 'a') { pm = false; continue; }
    if (lower === 'pm' || lower === 'p') { pm = true; continue; }
    var mo = monthOfWord(t);
    if (mo >= 0 && month < 0) month = mo;
  }
  var order = info.order.filter(function (c) { return !(c === 'm' && month >= 0); });
  if (nums.length === 1 && order.length > 1) {
    var total = 0;
    order.forEach(function (c) { total += info.widths[c]; });
    var parts = nums[0].length === total ? order
              : nums[0].length === total + 2 * info.clock.length ? order.concat(info.clock) : null;
    if (parts) {
      var at = 0, split = [];
      parts.forEach(function (c) {
        var w = info.widths[c] || 2;
        split.push(nums[0].substr(at, w));
        at += w;
      });
      nums = split;
    }
  }
  var yAt = order.indexOf('y');
  if (month >= 0 && yAt >= 0) {
    for (i = 0; i < Math.min(nums.length, order.length); ++i) {
      if (nums[i].length === 4 && i !== yAt) { nums.splice(yAt, 0, nums.splice(i, 1)[0]); break; }
    }
  }
  var now = new Date(), day = 1, mon = month >= 0 ? month + 1 : null, year = null, k = 0;
  for (i = 0; i < order.length; ++i) {
    var c = order[i];
    if (k >= nums.length) {
      if (c === 'y') continue;
      return null;
    }
    var v = nums[k++];
    if (v.length > 4) return null;
    if (c === 'd') day = Number(v);
    else if (c === 'm') mon = Number(v);
    else {
      year = Number(v);
      if (v.length <= 2) year += year < 50 ? 2000 : 1900;
    }
  }
  var rest = nums.slice(k);
  if (year === null && info.order.indexOf('y') < 0 && k > 0 && rest.length > 0
      && nums.length === numStart.length && yearAfterDate(s, numEnd[k - 1], numStart[k], numEnd[k])) {
    var yv = rest.shift();
    year = Number(yv);
    if (yv.length <= 2) year += year < 50 ? 2000 : 1900;
  }
  if (year === null) year = now.getFullYear();
  if (info.order.indexOf('m') < 0 && mon === null) mon = now.getMonth() + 1;
  if (info.order.indexOf('d') < 0 && info.order.length === 0) day = now.getDate();
  var hour = 0, minute = 0, second = 0;
  if (rest.length > 0) {
    if (rest.length > 3) return null;
    hour = Number(rest[0]);
    minute = rest.length > 1 ? Number(rest[1]) : 0;
    second = rest.length > 2 ? Number(rest[2]) : 0;
  }
  hour = withMeridiem(hour, pm);
  if (mon === null || mon < 1 || mon > 12 || day < 1 || day > daysIn(year, mon)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  var d = new Date(2000, 0, 1, hour, minute, second);
  d.setFullYear(year, mon - 1, day);
  return d;
}

// Whether the number at [start, end) of `s`, right after the last number of
// a date whose format shows no year, is its year: four digits are, and so is
// a number the date's own separators lead to ("25/06/24", "25 - 06 - 24")
// unless a time's separator follows it ("25.06. 14:30", "25.06. 14.30").
function yearAfterDate(s, prevEnd, start, end) {
  var digits = end - start;
  if (digits === 4) return true;
  if (digits > 2 || !/[\/.\-]/.test(s.substring(prevEnd, start))) return false;
  return !/^[:.]\d/.test(s.substring(end, end + 2));
}

// An hour with "am" or "pm" after it; an hour that is already one of the
// 24-hour clock ("21:15:00 pm", "0:30 am") stays as it is.
function withMeridiem(hour, pm) {
  if (pm === null || hour < 1 || hour > 12) return hour;
  return (hour % 12) + (pm ? 12 : 0);
}

// Reads a time of day ("14:30", "2:30 pm", "14.30.15"); today's date.
function parseTime(cString) {
  var s = text(cString).trim();
  if (s === '' || s.length > MAX_DATE_TEXT) return null;
  var tokens = s.match(/\d+|[A-Za-z]+|[^\s\d A-Za-z]/g) || [];
  var nums = [], pm = null;
  for (var i = 0; i < tokens.length; ++i) {
    var t = tokens[i], lower = t.toLowerCase();
    if (/^\d+$/.test(t)) { if (t.length > 2) return null; nums.push(Number(t)); }
    else if (lower === 'am' || lower === 'a') pm = false;
    else if (lower === 'pm' || lower === 'p') pm = true;
    else if (!/^[:.\s]$/.test(t)) return null;
  }
  if (nums.length < 1 || nums.length > 3) return null;
  var hour = nums[0], minute = nums.length > 1 ? nums[1] : 0, second = nums.length > 2 ? nums[2] : 0;
  hour = withMeridiem(hour, pm);
  if (hour > 23 || minute > 59 || second > 59) return null;
  var d = new Date();
  d.setHours(hour, minute, second, 0);
  return d;
}

var DATE_TOKENS = ['yyyy', 'yy', 'mmmm', 'mmm', 'mm', 'm', 'dddd', 'ddd', 'dd', 'd', 'HH', 'H', 'hh', 'h',
                   'MM', 'M', 'ss', 's', 'tt', 't'];
function printd(cFormat, oDate) {
  if (typeof cFormat === 'number') cFormat = PRINTD_FORMATS[cFormat];
  if (cFormat === undefined || !(oDate instanceof Date) || isNaN(oDate.getTime())) return null;
  var f = text(cFormat), out = '', d = oDate;
  var h12 = d.getHours() % 12 || 12;
  for (var i = 0; i < f.length;) {
    var c = f.charAt(i);
    if (c === '\\') { out += f.charAt(i + 1); i += 2; continue; }
    var tok = null;
    for (var j = 0; j < DATE_TOKENS.length; ++j)
      if (f.substr(i, DATE_TOKENS[j].length) === DATE_TOKENS[j]) { tok = DATE_TOKENS[j]; break; }
    if (tok === null) { out += c; ++i; continue; }
    i += tok.length;
    switch (tok) {
    case 'yyyy': out += pad(d.getFullYear(), 4); break;
    case 'yy': out += pad(d.getFullYear() % 100, 2); break;
    case 'mmmm': out += MONTHS[d.getMonth()]; break;
    case 'mmm': out += MONTHS_SHORT[d.getMonth()]; break;
    case 'mm': out += pad(d.getMonth() + 1, 2); break;
    case 'm': out += (d.getMonth() + 1); break;
    case 'dddd': out += DAYS[d.getDay()]; break;
    case 'ddd': out += DAYS_SHORT[d.getDay()]; break;
    case 'dd': out += pad(d.getDate(), 2); break;
    case 'd': out += d.getDate(); break;
    case 'HH': out += pad(d.getHours(), 2); break;
    case 'H': out += d.getHours(); break;
    case 'hh': out += pad(h12, 2); break;
    case 'h': out += h12; break;
    case 'MM': out += pad(d.getMinutes(), 2); break;
    case 'M': out += d.getMinutes(); break;
    case 'ss': out += pad(d.getSeconds(), 2); break;
    case 's': out += d.getSeconds(); break;
    case 'tt': out += d.getHours() < 12 ? 'am' : 'pm'; break;
    case 't': out += d.getHours() < 12 ? 'a' : 'p'; break;
    }
  }
  return out;
}

function AFParseDateEx(cString, cOrder) { return parseDate(cString, cOrder); }

// A German user reads a date format in German letters: "TT.MM.JJJJ hh:mm",
// not the script's "dd.mm.yyyy HH:MM" (m is the month there, M the minute).
var GERMAN_FORMAT_LETTERS = { d: 'T', m: 'M', y: 'J', H: 'h', M: 'm' };
function germanDateFormat(cFormat) {
  return String(cFormat).replace(/[dmyHM]/g, function (c) { return GERMAN_FORMAT_LETTERS[c]; });
}
function dateMismatch(cFormat) {
  complain('Ungültiges Datum oder ungültige Uhrzeit: Bitte prüfen Sie, ob es das Datum oder die Uhrzeit gibt. '
           + 'Das Feld [ ' + fieldName() + ' ] muss dem Format ' + germanDateFormat(cFormat) + ' entsprechen.');
}
function dateKeystroke(cFormat, parse) {
  var ev = g.event;
  if (ev.willCommit) {
    if (text(ev.value).trim() === '') return;
    if (!parse(ev.value, cFormat)) { dateMismatch(cFormat); ev.rc = false; }
    return;
  }
  if (!/^[0-9A-Za-zÄÖÜäöüßÀ-ÿ .,:\/\-]*$/.test(text(ev.change))) ev.rc = false;
}
function dateFormat(cFormat, parse) {
  var ev = g.event;
  if (text(ev.value).trim() === '') return;
  var d = parse(ev.value, cFormat);
  if (d) ev.value = printd(cFormat, d);
}

function AFDate_FormatEx(cFormat) { dateFormat(text(cFormat), parseDate); }
function AFDate_KeystrokeEx(cFormat) { dateKeystroke(text(cFormat), parseDate); }
function AFDate_Format(pdf) { AFDate_FormatEx(DATE_FORMATS[Math.floor(Number(pdf))] || DATE_FORMATS[0]); }
function AFDate_Keystroke(pdf) { AFDate_KeystrokeEx(DATE_FORMATS[Math.floor(Number(pdf))] || DATE_FORMATS[0]); }
function AFTime_FormatEx(cFormat) { dateFormat(text(cFormat), parseTime); }
function AFTime_KeystrokeEx(cFormat) { dateKeystroke(text(cFormat), parseTime); }
function AFTime_Format(ptf) { AFTime_FormatEx(TIME_FORMATS[Math.floor(Number(ptf))] || TIME_FORMATS[0]); }
function AFTime_Keystroke(ptf) { AFTime_KeystrokeEx(TIME_FORMATS[Math.floor(Number(ptf))] || TIME_FORMATS[0]); }

// ------------------------------------------------------------ special formats

function maskAccepts(m, c) {
  switch (m) {
  case '9': return /[0-9]/.test(c);
  case 'A': return LETTER.test(c);
  case 'O': return /[0-9]/.test(c) || LETTER.test(c);
  case 'X': return c >= ' ';
  }
  return false;
}
function isMaskClass(m) { return m === '9' || m === 'A' || m === 'O' || m === 'X'; }
// The text as far as it fits the mask, literal characters of the mask
// put in where the text leaves them out; null when it does not fit.
function fitMask(value, mask) {
  var out = '', mi = 0;
  for (var i = 0; i < value.length; ++i) {
    var c = value.charAt(i);
    while (true) {
      if (mi >= mask.length) return null;
      var m = mask.charAt(mi);
      if (isMaskClass(m)) {
        if (!maskAccepts(m, c)) return null;
        out += c; ++mi; break;
      }
      out += m; ++mi;
      if (c === m) break;
    }
  }
  return out;
}
function AFSpecial_KeystrokeEx(cMask) {
  var ev = g.event, mask = text(cMask);
  if (ev.willCommit) {
    var v = text(ev.value);
    if (v === '') return;
    var fitted = fitMask(v, mask);
    if (fitted === null || fitted.length !== mask.length) { formatMismatch(); ev.rc = false; return; }
    ev.value = fitted;
    return;
  }
  var old = text(ev.value), s = Number(ev.selStart), e = Number(ev.selEnd);
  if (!(s >= 0)) s = old.length;
  if (!(e >= s)) e = s;
  var before = old.substring(0, s), after = old.substring(e);
  var proposed = AFMergeChange(ev), result = fitMask(proposed, mask);
  if (result === null) { ev.rc = false; return; }
  if (result === proposed) return;
  // Literal characters of the mask the user did not type go in with the change.
  if (result.indexOf(before) !== 0 || result.length - after.length < before.length
      || result.substring(result.length - after.length) !== after) { ev.rc = false; return; }
  ev.change = result.substring(before.length, result.length - after.length);
}

var SPECIAL_DIGITS = [[5], [9], [7, 10], [9]];
function AFSpecial_Format(psf) {
  var ev = g.event, v = text(ev.value);
  if (v === '') return;
  var kind = Math.floor(Number(psf)), mask;
  if (kind === 0) mask = '99999';
  else if (kind === 1) mask = '99999-9999';
  else if (kind === 2) mask = v.replace(/\D/g, '').length >= 10 ? '(999) 999-9999' : '999-9999';
  else if (kind === 3) mask = '999-99-9999';
  else return;
  ev.value = printx(mask, v);
}
function AFSpecial_Keystroke(psf) {
  var ev = g.event, kind = Math.floor(Number(psf));
  var counts = SPECIAL_DIGITS[kind];
  if (!counts) return;
  var v = ev.willCommit ? text(ev.value) : AFMergeChange(ev);
  if (!/^[0-9 ()\-.]*$/.test(v)) { if (ev.willCommit) formatMismatch(); ev.rc = false; return; }
  var digits = v.replace(/\D/g, '').length;
  if (ev.willCommit) {
    if (v !== '' && counts.indexOf(digits) < 0) { formatMismatch(); ev.rc = false; }
    return;
  }
  if (digits > counts[counts.length - 1]) ev.rc = false;
}

// ------------------------------------------------------------ util


// One conversion, padded to its width: on the right with "-", else between
// the sign and the digits, with zeros for "0" and blanks otherwise, as other
// viewers print "%,0+8.3f" ("+  1.235").
function printfOne(flags, width, prec, conv, arg, sepStyle) {
  var w = Math.min(Number(width) || 0, 1000), left = flags.indexOf('-') >= 0;
  if (conv === 's') {
    var str = text(arg);
    while (str.length < w) str = left ? str + ' ' : ' ' + str;
    return str;
  }
  var n = Number(arg);
  if (!isFinite(n)) n = 0;
  var body, prefix = '';
  if (conv === 'x') {
    body = (Math.trunc(n) >>> 0).toString(16).toUpperCase();
    if (flags.indexOf('#') >= 0) prefix = '0x';
  }
  else if (conv === 'd') body = formatUnsigned(Math.abs(Math.trunc(n)), 0, sepStyle);
  else {
    body = formatUnsigned(Math.abs(n), prec === undefined ? 6 : Number(prec), sepStyle);
    if (flags.indexOf('#') >= 0 && Number(prec) === 0) body += seps(sepStyle)[1];
  }
  var sign = conv !== 'x' && n < 0 && /[1-9]/.test(body) ? '-'
           : flags.indexOf('+') >= 0 ? '+' : flags.indexOf(' ') >= 0 ? ' ' : '';
  if (conv === 'x') sign = '';
  var fill = '';
  while (sign.length + prefix.length + fill.length + body.length < w) fill += left ? ' ' : flags.indexOf('0') >= 0 ? '0' : ' ';
  if (left) return sign + prefix + body + fill;
  return fill.charAt(0) === '0' ? sign + prefix + fill + body : sign + fill + prefix + body;
}

function printx(cFormat, cSource) {
  var f = text(cFormat), s = text(cSource), out = '', si = 0, mode = 0;
  function cased(c) { return mode === 1 ? c.toUpperCase() : mode === 2 ? c.toLowerCase() : c; }
  function take(test) {
    while (si < s.length && !test(s.charAt(si))) ++si;
    if (si < s.length) out += cased(s.charAt(si++));
  }
  for (var i = 0; i < f.length; ++i) {
    var c = f.charAt(i);
    if (c === '?') { if (si < s.length) out += cased(s.charAt(si++)); }
    else if (c === 'X') take(function (x) { return /[0-9]/.test(x) || LETTER.test(x); });
    else if (c === 'A') take(function (x) { return LETTER.test(x); });
    else if (c === '9') take(function (x) { return /[0-9]/.test(x); });
    else if (c === '*') { out += cased(s.substring(si)); si = s.length; }
    else if (c === '\\') { ++i; if (i < f.length) out += f.charAt(i); }
    else if (c === '>') mode = 1;
    else if (c === '<') mode = 2;
    else if (c === '=') mode = 0;
    else out += c;
  }
  return out;
}

var util = {
  printf: function (cFormat) {
    var args = arguments, next = 1;
    // Flags may stand before and after the separator style ("%+,0 8.3f").
    return text(cFormat).replace(/%([-+ 0#]*)(,[0-4])?([-+ 0#]*)(\d+)?(?:\.(\d+))?([dfsx%])/g,
      function (all, before, sep, after, width, prec, conv) {
        if (conv === '%') return '%';
        var flags = before + after;
        return printfOne(flags, width, prec, conv, args[next++], sep ? Number(sep.charAt(1)) : 1);
      });
  },
  printd: function (cFormat, oDate) { return printd(cFormat, oDate); },
  scand: function (cFormat, cDate) {
    if (typeof cFormat === 'number') cFormat = PRINTD_FORMATS[cFormat];
    if (cFormat === undefined) return null;
    var d = parseDate(cDate, cFormat);
    // A date without a time of day is taken at noon, as other viewers
    // do, so that it stays the same day in every time zone.
    if (d && !dateOrder(cFormat).time) d.setHours(12, 0, 0, 0);
    return d;
  },
  printx: function (cFormat, cSource) { return printx(cFormat, cSource); }
};

// Takes the engine's global object and the first module's helpers; gives
// the functions by name.
export function install(global, shared) {
  g = global;
  text = shared.text;
  pad = shared.pad;
  seps = shared.seps;
  formatUnsigned = shared.formatUnsigned;
  fieldName = shared.fieldName;
  complain = shared.complain;
  formatMismatch = shared.formatMismatch;
  AFMergeChange = shared.AFMergeChange;
  return {
    AFDate_FormatEx: AFDate_FormatEx, AFDate_KeystrokeEx: AFDate_KeystrokeEx, AFDate_Format: AFDate_Format,
    AFDate_Keystroke: AFDate_Keystroke, AFTime_Format: AFTime_Format, AFTime_Keystroke: AFTime_Keystroke,
    AFTime_FormatEx: AFTime_FormatEx, AFTime_KeystrokeEx: AFTime_KeystrokeEx, AFParseDateEx: AFParseDateEx,
    AFSpecial_Format: AFSpecial_Format, AFSpecial_Keystroke: AFSpecial_Keystroke,
    AFSpecial_KeystrokeEx: AFSpecial_KeystrokeEx, util: util
  };
}
