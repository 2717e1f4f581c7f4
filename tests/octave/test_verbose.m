function tests = test_verbose()
%TEST_VERBOSE  SPK_VERBOSE: one line a compiled call when on, nothing when off.
  if exist('spk_verbose', 'file') ~= 2
    here = fileparts(mfilename('fullpath'));
    addpath(fullfile(here, '..', '..', 'mfiles'));
  end
  tests = {
    'one line a call, with the function, kind, threads, phases, bytes', @line_on
    'nothing printed when off', @line_off
    'an error names its identifier', @line_error
    'threads used beside those asked, and the path of a product', @line_used
  };
end

function text = printed(call, threads)
  old = spk_verbose(true);
  old_t = getenv('SPK_THREADS');
  setenv('SPK_THREADS', threads);
  cleanup = onCleanup(@() restore(old, old_t));
  text = evalc(call);
end

function restore(old, old_t)
  spk_verbose(old);
  setenv('SPK_THREADS', old_t);
end

function line_on()
  text = printed('[p, c] = spk_sortrows(int64([1; 4]), int64([3; 1; 2]));', '3');
  pat = ['^spk_sortrows \((mex|oct)\): 3 threads asked, 1 used; checks [0-9.]+ s, outputs and kernel [0-9.]+ s, ' ...
         'to the end [0-9.]+ s; 40 bytes made; ok\n$'];
  if isempty(regexp(text, pat, 'once'))
    error('test:mismatch', 'printed "%s"', text);
  end
  kind = regexp(text, '\((mex|oct)\)', 'tokens', 'once');
  [~, ~, ext] = fileparts(which('spk_sortrows'));
  expect_equal(['.' kind{1}], ext, 'module kind');
  text = printed('C = lscale([1 2; 3 4], [10; 100]);', '');
  if isempty(regexp(text, '^lscale \((mex|oct)\): 1 thread asked, 1 used; checks .* 32 bytes made; ok\n$', 'once'))
    error('test:mismatch', 'printed "%s"', text);
  end
end

function line_off()
  spk_verbose(false);
  text = evalc('[p, c] = spk_sortrows(int64([1; 4]), int64([3; 1; 2]));');
  expect_equal(text, '', 'printed when off');
  setenv('SPK_VERBOSE', '0');
  text = evalc('[p, c] = spk_sortrows(int64([1; 4]), int64([3; 1; 2]));');
  unsetenv('SPK_VERBOSE');
  expect_equal(text, '', 'printed with SPK_VERBOSE=0');
end

function line_error()
  text = printed('try, spk_sortrows(int64([1; 5]), int64([3; 1; 2])); catch, end', '1');
  if isempty(regexp(text, '^spk_sortrows \((mex|oct)\): 1 thread asked, 1 used; checks .* 40 bytes made; error spk:sortrows:invalidInput\n$', 'once'))
    error('test:mismatch', 'printed "%s"', text);
  end
end

% A product large enough to split on 4 threads (400 000 entries of A and of B, C about 3.2
% million entries), and one of 3 rows that never pays for threads: the threads used and the
% path the driver took (one of its three) for every case.
function line_used()
  rand('seed', 7); %#ok<RAND>
  n = 50000;
  rpA = int64(1 + 8 * (0:n)'); ciA = int64(randi(n, 8 * n, 1)); vA = rand(1, 8 * n);
  rpB = int64(1 + 8 * (0:n)'); ciB = int64(randi(n, 8 * n, 1)); vB = rand(1, 8 * n);
  N = int64(n);
  big = @() bond1_product(N, N, rpA, ciA, vA, rpB, ciB, vB);
  big_pattern = @() bond1_pattern(N, N, rpA, ciA, rpB, ciB);
  small = @() bond1_product(int64(3), N, rpA(1:4), ciA, vA, rpB, ciB, vB);
  rowptr = @() bond1_rowptr(N, N, rpA, ciA, rpB, ciB);
  path = '(one walk at a bound, cut|one walk at a bound, packed|two walks, count then fill)';
  cases = {
    % call       outputs  function         SPK_THREADS  line after the kind
    big,         3,       'bond1_product', '1', ['1 thread asked, 1 used; ' path '; checks ']
    big,         3,       'bond1_product', '4', ['4 threads asked, 4 used; ' path '; checks ']
    big_pattern, 2,       'bond1_pattern', '1', ['1 thread asked, 1 used; ' path '; checks ']
    big_pattern, 2,       'bond1_pattern', '4', ['4 threads asked, 4 used; ' path '; checks ']
    small,       3,       'bond1_product', '4', ['4 threads asked, 1 used; ' path '; checks ']
    rowptr,      1,       'bond1_rowptr',  '1', '1 thread asked, 1 used; checks '
    rowptr,      1,       'bond1_rowptr',  '4', '4 threads asked, 4 used; checks '
  };
  for c = 1:rows(cases)
    text = printed_by(cases{c, 1}, cases{c, 2}, cases{c, 4});
    pat = ['^' cases{c, 3} ' \((mex|oct)\): ' cases{c, 5} '.*; ok\n$'];
    if isempty(regexp(text, pat, 'once'))
      error('test:mismatch', 'case %d (SPK_THREADS=%s) printed "%s"', c, cases{c, 4}, text);
    end
  end
end

% What call() prints asked for nout outputs, SPK_VERBOSE on and SPK_THREADS threads.
function text = printed_by(call, nout, threads)
  old = spk_verbose(true);
  old_t = getenv('SPK_THREADS');
  setenv('SPK_THREADS', threads);
  cleanup = onCleanup(@() restore(old, old_t));
  out = cell(1, nout);
  text = evalc('[out{:}] = call();');
end
