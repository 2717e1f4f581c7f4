function [n, cores] = spk_threads(count)
%SPK_THREADS  The number of threads the compiled kernels use: reports it, or sets it.
%   N = SPK_THREADS() is the count in force: the environment variable SPK_THREADS when it
%   holds a whole number from 1 to 256 written in decimal digits alone (no sign, space or
%   exponent, as the kernels read it at every call), else 1, the calling thread alone.
%   [N, CORES] = SPK_THREADS() also gives the cores of this machine (NPROC).
%
%   OLD = SPK_THREADS(N) sets the count to N (a whole number from 1 to 256) through
%   SETENV('SPK_THREADS', ...) and returns the count that was in force before. The next
%   call of a kernel uses it.
%
%   The threaded kernels (the product passes bond1_rowptr, bond1_colidx and the grid pair,
%   bond1_product, bond1_pattern, bond2_product, bond2_pattern, outer2_pairs, outer3_triples,
%   spk_mtimes, spk_to_sparse, bond1_vals, bond1_vals_colidx, pickslice, reindex, lscale, rscale
%   and spanlabel) split their work among that many threads when it is large enough to pay. The
%   results, and the error a faulty call raises, are identical, bit for bit, for every count.
%
%   Errors: "spk:threads:invalidInput" when N is not a real whole number from 1 to 256.
%
%   Example:
%     old = spk_threads(4);            % the next products run on 4 threads
%     C = spk_mtimes(A, B);            % the same C as on one thread
%     spk_threads(old);
%
%   See also SPK_MTIMES, NPROC.
  n = threads_in_force();
  if nargin >= 1
    if ~(isnumeric(count) && isreal(count) && isscalar(count) && count == fix(count) ...
         && count >= 1 && count <= 256)
      error('spk:threads:invalidInput', ...
            'spk_threads: N must be a real whole number from 1 to 256');
    end
    setenv('SPK_THREADS', sprintf('%d', double(count)));
  end
  if nargout >= 2
    cores = machine_cores();
  end
end

% The count as the kernels read SPK_THREADS: decimal digits alone, from 1 to 256; else 1.
function n = threads_in_force()
  n = 1;
  v = getenv('SPK_THREADS');
  if isempty(regexp(v, '^[0-9]+\z', 'once'))
    return;
  end
  t = str2double(v);
  if t >= 1 && t <= 256
    n = t;
  end
end

function c = machine_cores()
  if exist('nproc') ~= 0  %#ok<EXIST> Octave's
    c = nproc();
  else
    c = feature('numcores');
  end
end

%!test
%! old = getenv ('SPK_THREADS');
%! unwind_protect
%!   cases = {'', 1; '4', 4; '256', 256; '007', 7; ' +8', 1; ' 4', 1; '+4', 1; '4 ', 1;
%!            '1e2', 1; '0', 1; '257', 1; '-3', 1;
%!            '4x', 1; '2.5', 1; 'many', 1; '99999999999999999999', 1};
%!   for k = 1:rows (cases)
%!     setenv ('SPK_THREADS', cases{k, 1});
%!     assert (spk_threads (), cases{k, 2}, sprintf ('SPK_THREADS="%s"', cases{k, 1}));
%!   end
%! unwind_protect_cleanup
%!   setenv ('SPK_THREADS', old);
%! end_unwind_protect

%!test
%! old = getenv ('SPK_THREADS');
%! unwind_protect
%!   setenv ('SPK_THREADS', '3');
%!   assert (spk_threads (8), 3);
%!   assert (getenv ('SPK_THREADS'), '8');
%!   assert (spk_threads (int32 (1)), 8);
%!   [n, cores] = spk_threads ();
%!   assert (n, 1);
%!   assert (cores, nproc ());
%! unwind_protect_cleanup
%!   setenv ('SPK_THREADS', old);
%! end_unwind_protect

%!test
%! ## the product is the same on every count
%! old = getenv ('SPK_THREADS');
%! unwind_protect
%!   A = sprand (400, 300, 0.05); B = sprand (300, 500, 0.05);
%!   spk_threads (1);
%!   C1 = spk_mtimes (A, B);
%!   spk_threads (8);
%!   assert (isequal (spk_mtimes (A, B), C1));
%! unwind_protect_cleanup
%!   setenv ('SPK_THREADS', old);
%! end_unwind_protect

%!error id=spk:threads:invalidInput spk_threads (0)
%!error id=spk:threads:invalidInput spk_threads (257)
%!error id=spk:threads:invalidInput spk_threads (2.5)
%!error id=spk:threads:invalidInput spk_threads ('4')
%!error id=spk:threads:invalidInput spk_threads ([2 4])
%!error id=spk:threads:invalidInput spk_threads (NaN)
%!error id=spk:threads:invalidInput spk_threads (4i)

%!demo
%! [n, cores] = spk_threads ();
%! printf ('the kernels use %d thread(s); this machine has %d cores\n', n, cores);
%! old = spk_threads (min (cores, 4));
%! printf ('now %d (was %d)\n', spk_threads (), old);
%! spk_threads (old);
