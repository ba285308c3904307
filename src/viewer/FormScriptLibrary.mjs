// The form-script functions every engine has from its start: numbers,
// percentages, sums and ranges, what the fields of most forms call before
// their first page shows. Dates, times, special formats and `util` are in
// FormScriptLibraryRest.mjs, which an engine loads when a script first
// touches one of them. Modules whose byte code the build makes; each engine
// has its own instance of both.
'use strict';

// The global object of this instance's engine, set by `install`.
var g = null;

// Grouping and decimal character of each separator style.
var SEPS = [[',', '.'], ['', '.'], ['.', ','], ['', ','], ["'", '.']];

function seps(style) {
  var s = Math.floor(Number(style));
  return SEPS[s >= 0 && s <= 4 ? s : 0];
}
function esc(c) { return c.replace(/[\\^$.*+?()[\]{}|\-]/g, '\\$&'); }
function text(v) { return v === null || v === undefined ? '' : String(v); }
function decimals(n) {
  n = Math.floor(Number(n));
  return n > 0 ? Math.min(n, 20) : 0;
}
function pad(n, w) {
  var s = String(n);
  while (s.length < w) s = '0' + s;
  return s;
}

// Digits of a non-negative finite number with grouping and decimal
// character of the style.
function formatUnsigned(n, nDec, sepStyle) {
  var sp = seps(sepStyle), s = n.toFixed(decimals(nDec));
  if (s.indexOf('e') >= 0) return s;
  var dot = s.indexOf('.'), whole = dot < 0 ? s : s.substring(0, dot), frac = dot < 0 ? '' : s.substring(dot + 1);
  if (sp[0] && whole.length > 3) {
    var out = '', first = whole.length % 3 || 3;
    out = whole.substring(0, first);
    for (var i = first; i < whole.length; i += 3) out += sp[0] + whole.substring(i, i + 3);
    whole = out;
  }
  return frac ? whole + sp[1] + frac : whole;
}

function AFMakeNumber(v) {
  if (typeof v === 'number') return isFinite(v) ? v : null;
  var s = text(v).trim();
  if (s === '' || s.length > 400) return null;
  s = s.replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(s)) return null;
  var n = Number(s);
  return isFinite(n) ? n : null;
}

// A typed number in the notation of `sepStyle`, as plain digits with a
// point ("1.234,5" in style 2 gives "1234.5"); null when it is none.
function normalisedNumber(v, sepStyle) {
  if (typeof v === 'number') return isFinite(v) ? String(v) : null;
  var s = text(v).trim(), sp = seps(sepStyle);
  if (s === '' || s.length > 400) return null;
  var sign = '';
  if (s.charAt(0) === '-' || s.charAt(0) === '+') { sign = s.charAt(0) === '-' ? '-' : ''; s = s.substring(1); }
  // The editor shows the stored value ("1234.5"): a single point that is
  // no grouping in a comma notation is that value's decimal point.
  var storedForm = sp[1] === ',' && s.indexOf(',') < 0 && /^\d*\.\d+$/.test(s)
      && !/^\d{1,3}\.\d{3}$/.test(s);
  if (sp[0] && s.indexOf(sp[0]) >= 0 && !storedForm) {
    var grouped = new RegExp('^\\d{1,3}(' + esc(sp[0]) + '\\d{3})+(' + esc(sp[1]) + '\\d*)?$');
    if (!grouped.test(s)) return null;
    s = s.split(sp[0]).join('');
  }
  if (sp[1] === ',' && !storedForm) {
    if (s.indexOf('.') >= 0) return null;
    s = s.replace(',', '.');
  }
  if (!/^(\d+\.?\d*|\.\d+)$/.test(s)) return null;
  if (!isFinite(Number(s))) return null;
  if (s.charAt(0) === '.') s = '0' + s;
  return sign + s;
}

// The number a format action shows: stored values are plain ("1234.5");
// a value in the form's own notation is read too.
function numberOf(v, sepStyle) {
  var n = AFMakeNumber(v);
  if (n !== null) return n;
  var s = normalisedNumber(v, sepStyle);
  return s === null ? null : Number(s);
}

// The host names the event's field in targetName: compiled module code reads
// "name" through the field's proxy as empty.
function fieldName() {
  var e = g.event;
  try {
    if (e && e.targetName) return String(e.targetName);
    var t = e && e.target;
    return t && t.name ? String(t.name) : '';
  } catch (x) { return ''; }
}
function complain(message) { g.app.alert(message, 0); }
function formatMismatch() {
  complain('Der eingegebene Wert entspricht nicht dem Format des Feldes [ ' + fieldName() + ' ].');
}

function AFMergeChange(ev) {
  ev = ev || g.event;
  var v = text(ev.value);
  if (ev.willCommit) return v;
  var s = Number(ev.selStart), e = Number(ev.selEnd);
  if (!(s >= 0)) s = v.length;
  if (!(e >= s)) e = s;
  return v.substring(0, Math.min(s, v.length)) + text(ev.change) + v.substring(Math.min(e, v.length));
}

function AFExtractNums(str) {
  var s = text(str);
  if (s.charAt(0) === '.' || s.charAt(0) === ',') s = '0' + s;
  return s.match(/\d+/g);
}

function setTextColor(c) {
  var t = g.event && g.event.target;
  try { if (t && t.textColor !== undefined) t.textColor = c; } catch (e) { /* not a field */ }
}

function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
  var ev = g.event, v = ev.value;
  if (text(v).trim() === '') { ev.value = ''; return; }
  var n = numberOf(v, sepStyle);
  if (n === null) return;
  var body = formatUnsigned(Math.abs(n), nDec, sepStyle);
  var negative = n < 0 && /[1-9]/.test(body);
  var currency = text(strCurrency);
  var shown = bCurrencyPrepend ? currency + body : body + currency;
  var neg = Math.floor(Number(negStyle)) || 0;
  if (negative && (neg === 2 || neg === 3)) shown = '(' + shown + ')';
  else if (negative && neg !== 1) shown = '-' + shown;
  if (neg === 1 || neg === 3) setTextColor(negative ? g.color.red : g.color.black);
  ev.value = shown;
}

function AFNumber_Keystroke(nDec, sepStyle) {
  var ev = g.event;
  if (ev.willCommit) {
    if (text(ev.value).trim() === '') return;
    var plain = normalisedNumber(ev.value, sepStyle);
    if (plain === null) { formatMismatch(); ev.rc = false; return; }
    // The text as typed stays where every reader of numbers takes it for
    // the same number ("3,75", "+3.75"); grouped digits ("1.234,5") would
    // read as another number in a calculation, so those are stored plain.
    if (AFMakeNumber(ev.value) !== Number(plain)) ev.value = plain;
    return;
  }
  var sp = seps(sepStyle), proposed = AFMergeChange(ev);
  var partial = new RegExp('^[+-]?[0-9' + (sp[0] ? esc(sp[0]) : '') + ']*(' + esc(sp[1]) + '[0-9]*)?$');
  if (!partial.test(proposed)) ev.rc = false;
}

function AFPercent_Format(nDec, sepStyle, bPercentPrepend) {
  var ev = g.event;
  if (text(ev.value).trim() === '') { ev.value = ''; return; }
  var n = numberOf(ev.value, sepStyle);
  if (n === null) return;
  var body = formatUnsigned(Math.abs(n * 100), nDec, sepStyle);
  var shown = bPercentPrepend ? '%' + body : body + '%';
  ev.value = (n < 0 && /[1-9]/.test(body) ? '-' : '') + shown;
}

function AFPercent_Keystroke(nDec, sepStyle) { AFNumber_Keystroke(nDec, sepStyle); }

// ------------------------------------------------------------ calculation and validation

// Calls `visit` with each field a name stands for: the field itself, or
// every terminal field of the group of that name.
function eachFieldNamed(name, getField, visit) {
  var f = getField(name);
  if (f) { visit(f); return; }
  var prefix = name + '.', n = Number(g.numFields) || 0, nth = g.getNthFieldName;
  for (var i = 0; i < n; ++i) {
    var full = text(nth(i));
    if (full.indexOf(prefix) === 0) { var t = getField(full); if (t) visit(t); }
  }
}

function AFSimple_Calculate(cFunction, cFields) {
  var names = typeof cFields === 'string' ? cFields.split(',')
            : (cFields && typeof cFields.length === 'number' ? cFields : []);
  // One lookup of the document's function for all names (every lookup
  // through the document makes a new bound function), and nothing kept
  // per field: a sum over hundreds of fields runs on every change.
  var fn = text(cFunction).toUpperCase(), getField = g.getField;
  var count = 0, sum = 0, product = 1, min = Infinity, max = -Infinity;
  function visit(f) {
    var v = AFMakeNumber(f.value);
    if (v === null) v = 0;
    ++count; sum += v; product *= v;
    if (v < min) min = v;
    if (v > max) max = v;
  }
  for (var i = 0; i < names.length; ++i) {
    var n = text(names[i]).trim();
    if (n !== '') eachFieldNamed(n, getField, visit);
  }
  var r;
  if (count === 0) r = 0;
  else if (fn === 'PRD') r = product;
  else if (fn === 'MIN') r = min;
  else if (fn === 'MAX') r = max;
  else if (fn === 'AVG') r = sum / count;
  else r = sum;
  // Binary fractions add up to 0.30000000000000004; no form means that.
  if (isFinite(r)) r = Number(r.toPrecision(15));
  g.event.value = r;
}

function germanNumber(n) { return String(n).replace('.', ','); }
function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
  var ev = g.event;
  if (text(ev.value).trim() === '') return;
  var n = AFMakeNumber(ev.value);
  if (n === null) return;
  var message = '';
  if (bGreaterThan && bLessThan) {
    if (n < nGreaterThan || n > nLessThan)
      message = 'Ungültiger Wert: Der Wert muss größer als oder gleich ' + germanNumber(nGreaterThan)
              + ' und kleiner als oder gleich ' + germanNumber(nLessThan) + ' sein.';
  } else if (bGreaterThan) {
    if (n < nGreaterThan)
      message = 'Ungültiger Wert: Der Wert muss größer als oder gleich ' + germanNumber(nGreaterThan) + ' sein.';
  } else if (bLessThan) {
    if (n > nLessThan)
      message = 'Ungültiger Wert: Der Wert muss kleiner als oder gleich ' + germanNumber(nLessThan) + ' sein.';
  }
  if (message) { complain(message); ev.rc = false; }
}

var color = {
  transparent: ['T'], black: ['G', 0], white: ['G', 1], red: ['RGB', 1, 0, 0], green: ['RGB', 0, 1, 0],
  blue: ['RGB', 0, 0, 1], cyan: ['CMYK', 1, 0, 0, 0], magenta: ['CMYK', 0, 1, 0, 0],
  yellow: ['CMYK', 0, 0, 1, 0], dkGray: ['G', 0.25], gray: ['G', 0.5], ltGray: ['G', 0.75],
  equal: function (a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }
};

var REST = ['AFDate_FormatEx', 'AFDate_KeystrokeEx', 'AFDate_Format', 'AFDate_Keystroke', 'AFTime_Format',
            'AFTime_Keystroke', 'AFTime_FormatEx', 'AFTime_KeystrokeEx', 'AFParseDateEx', 'AFSpecial_Format',
            'AFSpecial_Keystroke', 'AFSpecial_KeystrokeEx', 'util'];

// Installs the functions into the global object `global`. The names of the
// rest stand there as placeholders until the first script reads one: then
// `loader.load()` gives the other module, whose functions replace every
// placeholder a document has not replaced with its own.
export function install(global, loader) {
  g = global;
  var now = {
    AFMakeNumber: AFMakeNumber, AFExtractNums: AFExtractNums, AFMergeChange: AFMergeChange,
    AFNumber_Format: AFNumber_Format, AFNumber_Keystroke: AFNumber_Keystroke,
    AFPercent_Format: AFPercent_Format, AFPercent_Keystroke: AFPercent_Keystroke,
    AFSimple_Calculate: AFSimple_Calculate, AFRange_Validate: AFRange_Validate, color: color
  };
  Object.keys(now).forEach(function (k) {
    Object.defineProperty(g, k, { value: now[k], writable: true, configurable: true });
  });
  var placeholders = Object.create(null), loaded = false;
  function loadOnce() {
    if (loaded) return;
    // Without the module (a broken build, said by the loader) the names stay
    // undefined; the next read tries again.
    var rest;
    try {
      rest = loader.load().install(g, {
        text: text, pad: pad, seps: seps, formatUnsigned: formatUnsigned, fieldName: fieldName,
        complain: complain, formatMismatch: formatMismatch, AFMergeChange: AFMergeChange
      });
    } catch (e) {
      return;
    }
    loaded = true;
    REST.forEach(function (k) {
      var d = Object.getOwnPropertyDescriptor(g, k);
      if (d && d.get === placeholders[k])
        Object.defineProperty(g, k, { value: rest[k], writable: true, configurable: true });
    });
  }
  REST.forEach(function (k) {
    var get = function () {
      loadOnce();
      var d = Object.getOwnPropertyDescriptor(g, k);
      return d && d.get === get ? undefined : g[k];
    };
    placeholders[k] = get;
    Object.defineProperty(g, k, {
      get: get,
      set: function (v) { Object.defineProperty(g, k, { value: v, writable: true, configurable: true }); },
      configurable: true
    });
  });
}
