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
  pat = ['^spk_sortrows \((mex|oct)\): 3 threads asked; checks [0-9.]+ s, outputs and kernel [0-9.]+ s, ' ...
         'to the end [0-9.]+ s; 40 bytes made; ok\n$'];
  if isempty(regexp(text, pat, 'once'))
    error('test:mismatch', 'printed "%s"', text);
  end
  kind = regexp(text, '\((mex|oct)\)', 'tokens', 'once');
  [~, ~, ext] = fileparts(which('spk_sortrows'));
  expect_equal(['.' kind{1}], ext, 'module kind');
  text = printed('C = lscale([1 2; 3 4], [10; 100]);', '');
  if isempty(regexp(text, '^lscale \((mex|oct)\): 1 thread asked; .* 32 bytes made; ok\n$', 'once'))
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
  if isempty(regexp(text, '^spk_sortrows \((mex|oct)\): 1 thread asked; .* 40 bytes made; error spk:sortrows:invalidInput\n$', 'once'))
    error('test:mismatch', 'printed "%s"', text);
  end
end
