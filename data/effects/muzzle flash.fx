// A short flash and a puff at a gun's muzzle.
{
	struct GPEffectComponent*[] Components = 2 
	{
		GPParticleEffect
		{
			string EffectName = "flash";
			int Layer = 1;
			float Duration = 0.1;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 0.08;
					float NumInitialParticles = 3;
					float DirectionalVelocity = 2;
					float DirectionalVelocityRandom = 1;
					float OrthogonalVelocity = 0;
					float_m Size = 0.6;
					float_m Radius = 0.1;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
		},
		GPParticleEffect
		{
			string EffectName = "puff";
			int Layer = 1;
			float Duration = 0.2;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 0.8;
					float LifeTimeRandom = 0.2;
					float NumInitialParticles = 4;
					float DirectionalVelocity = 3;
					float DirectionalVelocityRandom = 1;
					float_m Size = 0.8;
					float_m Radius = 0.2;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
		}
	};
}
