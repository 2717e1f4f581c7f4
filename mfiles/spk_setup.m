function moddir = spk_setup(moddir)
%SPK_SETUP  Puts the compiled kernels, their help texts and the spk_* functions on the path.
%   SPK_SETUP() adds the folder of the spk_* functions (this file's folder) and the first
%   folder of compiled kernels it finds, the faster kind first:
%     in Octave:  <source tree>/build/octave-native  the CMake build's .oct modules
%                 <source tree>/build/octave         the CMake build's .mex modules
%                 <source tree>/build/mex            what SPK_BUILD writes
%                 ../oct, ../mex beside this folder  an installed tree (cmake --install)
%     in MATLAB:  <source tree>/build/mex, ../mex
%   Octave's .oct modules hand their results over without the copy Octave makes of every
%   MEX result, so they are the faster choice there. Each folder holds the modules with
%   their help texts, so HELP SPK_MTIMES works.
%
%   When the kernels are already callable from another folder (for example after PKG LOAD
%   SPK), SPK_SETUP() leaves them first and says which folder they come from; it never puts
%   a folder in front of modules already on the path without saying so.
%
%   SPK_SETUP(DIR) adds DIR, which must hold the modules (for example SPK_SETUP(SPK_BUILD())),
%   in front of the path; when that shadows modules of another folder, the warning
%   "spk:setup:shadows" names it. DIR = SPK_SETUP(...) returns the folder of the modules in
%   use.
%
%   Run it from anywhere: run('/path/to/mfiles/spk_setup.m') or, with this folder on the
%   path, spk_setup. In MATLAB (untested here) only folders holding modules of mexext()
%   count.
%
%   Raises "spk:setup:notBuilt" when no modules are found: run SPK_BUILD first.
%
%   See also SPK_BUILD.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(here);
  is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if is_octave
    exts = {'oct', 'mex'};
  else
    exts = {mexext()};
  end
  addpath(here);
  current = loaded_from();  % the folder the kernels come from now, if any

  if nargin >= 1
    if ~ischar(moddir) || size(moddir, 1) > 1
      error('spk:setup:invalidInput', 'spk_setup: DIR must be a folder name (a row of characters), not %s', ...
            class(moddir));
    end
    if ~has_modules(moddir, exts)
      error('spk:setup:notBuilt', 'spk_setup: %s holds no compiled kernels (spk_mtimes.%s)', ...
            moddir, strjoin(exts, ' or .'));
    end
    if ~isempty(current) && ~same_folder(current, moddir)
      warning('spk:setup:shadows', 'spk_setup: %s now shadows the kernels in %s', moddir, current);
    end
  else
    if is_octave
      candidates = {fullfile(root, 'build', 'octave-native'), fullfile(root, 'build', 'octave'), ...
                    fullfile(root, 'build', 'mex'), fullfile(root, 'oct'), fullfile(root, 'mex')};
    else
      candidates = {fullfile(root, 'build', 'mex'), fullfile(root, 'mex')};
    end
    if ~isempty(current)
      if ~any(cellfun(@(c) same_folder(current, c), candidates))
        fprintf('spk_setup: the kernels already on the path, in %s, stay in use\n', current);
      end
      moddir = current;
      if nargout == 0
        clear moddir;
      end
      return;
    end
    moddir = '';
    for k = 1:numel(candidates)
      if has_modules(candidates{k}, exts)
        moddir = candidates{k};
        break;
      end
    end
    if isempty(moddir)
      error('spk:setup:notBuilt', ['spk_setup: no compiled kernels in %s: build them with ' ...
            'spk_build (or make, or cmake --build)'], strjoin(candidates, ', '));
    end
  end
  addpath(moddir);
  if nargout == 0
    clear moddir;
  end
end

% The folder of the compiled spk_mtimes the path gives now, or ''.
function d = loaded_from()
  d = '';
  where = which('spk_mtimes');
  if ~isempty(where) && exist('spk_mtimes') == 3  %#ok<EXIST>
    d = fileparts(where);
  end
end

function yes = same_folder(a, b)
  yes = strcmp(canonical(a), canonical(b));
end

function p = canonical(p)
  if exist(p, 'dir') && exist('make_absolute_filename') ~= 0  %#ok<EXIST> Octave's
    p = make_absolute_filename(p);
  end
  p = regexprep(p, '[/\\]+$', '');
end

function yes = has_modules(d, exts)
  yes = false;
  for k = 1:numel(exts)
    yes = yes || exist(fullfile(d, ['spk_mtimes.' exts{k}]), 'file') ~= 0;
  end
end

%!error id=spk:setup:notBuilt spk_setup (tempname ())
%!error id=spk:setup:invalidInput spk_setup (1:3)
%!error id=spk:setup:invalidInput spk_setup ({'build'})
%!test
%! ## the kernels on the path stay in use, and their folder is returned
%! d = fileparts (which ('spk_mtimes'));
%! assert (exist ('spk_mtimes') == 3, 'no compiled spk_mtimes on the path');
%! p = path ();
%! unwind_protect
%!   evalc ('r = spk_setup ();');
%!   assert (r, d);
%!   assert (spk_setup (d), d);
%!   assert (fileparts (which ('spk_mtimes')), d);
%! unwind_protect_cleanup
%!   path (p);
%! end_unwind_protect
